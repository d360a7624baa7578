// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/models/revision_sequence.h"
#include "app/models/shared_text_index.h"
#include "tests/models/model_fixtures.h"

namespace pelmora::testing {
namespace {

// Enough keys that shards grow several times; copies taken at several sizes must keep what they
// held while the original and the other copies go on changing.
TEST(SharedTextIndexTest, CopiesKeepTheirEntriesWhileOthersGrow) {
  constexpr std::size_t kKeys = 60'000;
  std::vector<std::string> keys;
  keys.reserve(kKeys);
  for (std::size_t i = 0; i < kKeys; ++i) keys.push_back("key-" + std::to_string(i * 7919));
  // Long keys exercise the part of the text a slot does not hold itself.
  keys.push_back(std::string(100, 'x'));
  keys.push_back(std::string(100, 'x') + "y");
  keys.push_back("");

  SharedTextIndex<std::size_t> index;
  std::map<std::size_t, SharedTextIndex<std::size_t>> copies;
  constexpr std::size_t kSmall = SharedTextIndex<std::size_t>::kSmallEntries;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Small indexes keep their entries in one shard until they spread them over the branches.
    if (i == 0 || i == 5 || i == kSmall - 1 || i == kSmall || i == kSmall + 1 || i == 4'000 ||
        i == 40'000) {
      copies.emplace(i, index);
    }
    index[keys[i]] = i + 1;
  }
  // A change to a copy after the copy was taken stays in that copy.
  copies.at(4'000)[keys[0]] = 999'999;
  copies.at(kSmall)[keys[0]] = 999'999;
  index.reserve(200'000);  // reserving keeps every entry

  EXPECT_EQ(index.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t* value = index.find(keys[i]);
    ASSERT_NE(value, nullptr) << keys[i];
    EXPECT_EQ(*value, i + 1);
  }
  EXPECT_EQ(index.find("key-1"), nullptr);
  EXPECT_EQ(index.find(std::string(100, 'x') + "z"), nullptr);
  for (const auto& [size, copy] : copies) {
    SCOPED_TRACE(size);
    EXPECT_EQ(copy.size(), size);
    std::size_t visited = 0;
    copy.forEach([&](std::string_view key, std::size_t value) {
      const std::size_t position = value == 999'999 ? 0 : value - 1;
      ASSERT_LT(position, size);
      EXPECT_EQ(key, keys[position]);
      ++visited;
    });
    EXPECT_EQ(visited, size);
    if (size > 0) {
      EXPECT_EQ(*copy.find(keys[0]), size == 4'000 || size == kSmall ? 999'999u : 1u);
      EXPECT_EQ(*copy.find(keys[size - 1]), size);
    }
    EXPECT_EQ(copy.find(keys[size]), nullptr);
  }
}

// Copies share blocks and chunks; appending to any of them, at and across the chunk and block
// boundaries, shows in none of the others.
TEST(RevisionSequenceTest, CopiesTakenAtBoundariesStayIndependent) {
  const auto revision = [](const std::string& id, const std::string& modified) {
    return std::make_shared<const Revision>(
        Revision::parse(record(id, "item:e1", validEntry("e1"), {}, modified)));
  };
  const RevisionPtr early = revision("early", "2024-01-01T10:00:00.000Z");
  const RevisionPtr late = revision("late", "2024-01-02T10:00:00.000Z");
  const std::size_t block = RevisionSequence::kBlockSize;
  const std::size_t chunk = RevisionSequence::kChunkSize;

  RevisionSequence sequence;
  std::vector<std::pair<std::size_t, RevisionSequence>> copies;
  for (std::size_t i = 0; i < 2 * block + 3; ++i) {
    if (i == chunk - 1 || i == chunk || i == block - 1 || i == block || i == block + chunk + 1) {
      copies.emplace_back(i, sequence);
    }
    sequence.push_back(early);
  }
  for (auto& [size, copy] : copies) copy.push_back(late);

  EXPECT_EQ(sequence.size(), 2 * block + 3);
  EXPECT_EQ(sequence.back(), early);
  for (const auto& [size, copy] : copies) {
    SCOPED_TRACE(size);
    ASSERT_EQ(copy.size(), size + 1);
    EXPECT_EQ(copy.back(), late);
    EXPECT_EQ(copy[size - 1], early);
    EXPECT_EQ(copy.facts(size).modified, RevisionFacts::of(*late).modified);
    EXPECT_EQ(copy.facts(size - 1).modified, RevisionFacts::of(*early).modified);
    EXPECT_EQ(sequence[size], early);
  }
  std::size_t counted = 0;
  for (const RevisionPtr& each : sequence) counted += each == early ? 1 : 0;
  EXPECT_EQ(counted, sequence.size());
}

}  // namespace
}  // namespace pelmora::testing
