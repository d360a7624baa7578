// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/ids.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace pelmora {
namespace {

TEST(Sha256Hex, MatchesKnownDigests) {
  const struct {
    std::string input;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string("\0\xff", 2),
       "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digest);
    EXPECT_EQ(sha256Hex(std::string_view(c.input)), c.digest);
    const std::vector<std::uint8_t> bytes(c.input.begin(), c.input.end());
    EXPECT_EQ(sha256Hex(std::span<const std::uint8_t>(bytes)), c.digest);
  }
}

TEST(NewUuid, IsRandomVersionFourInLowercaseForm) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  std::set<char> variants;
  for (int i = 0; i < 500; ++i) {
    const std::string uuid = newUuid();
    ASSERT_TRUE(std::regex_match(uuid, form)) << uuid;
    variants.insert(uuid[19]);
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 500u);
  // All four variant digits occur, so the random bits beside the fixed ones are kept.
  EXPECT_EQ(variants.size(), 4u);
}

TEST(NewEntryId, IsThirtyTwoLowercaseHexDigitsOfAVersionFourUuid) {
  const std::regex form("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) {
    const std::string id = newEntryId();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 500u);
}

TEST(SecureRandom, FillsTheWholeBuffer) {
  // The chance that a given byte stays zero in all eight fills is 2^-64.
  std::vector<std::uint8_t> seenNonZero(4096, 0);
  for (int round = 0; round < 8; ++round) {
    std::vector<std::uint8_t> buffer(4096, 0);
    secureRandom(buffer);
    for (std::size_t i = 0; i < buffer.size(); ++i) seenNonZero[i] |= buffer[i];
  }
  EXPECT_EQ(std::count(seenNonZero.begin(), seenNonZero.end(), 0), 0);
}

}  // namespace
}  // namespace pelmora
