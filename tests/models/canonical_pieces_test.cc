// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/models/json.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

// The pieces of `value` written with a buffer of `bufferSize` bytes, joined.
std::string joinedPieces(const Value& value, std::size_t bufferSize,
                         std::vector<std::string_view>* pieces = nullptr) {
  std::vector<char> buffer(bufferSize);
  std::string joined;
  writeCanonicalInPieces(value, buffer, [&](std::string_view piece) {
    EXPECT_FALSE(piece.empty());
    joined += piece;
    if (pieces) pieces->push_back(piece);
  });
  return joined;
}

TEST(CanonicalPieces, JoinToTheCanonicalText) {
  std::string escapes;
  for (int i = 0; i < 3000; ++i) escapes += i % 7 == 0 ? "\n" : i % 11 == 0 ? "\x01\"" : "word ";
  const std::string longKey(300, 'k');
  const Value cases[] = {
      Value(),
      ValueList{},
      ValueMap{{"b", 1}, {"a", ValueList{1.5, -0.0, std::numeric_limits<std::int64_t>::min()}}},
      // Many short items, so that numbers and escapes meet the end of the buffer everywhere.
      [] {
        ValueList list;
        for (int i = 0; i < 500; ++i) {
          list.push_back(i * 1e17 + 0.25);
          list.push_back(std::int64_t{i} * 9'000'000'000'000'000);
          list.push_back(std::string(static_cast<std::size_t>(i % 23), '\t'));
        }
        return Value(std::move(list));
      }(),
      ValueMap{{"body", escapes}, {longKey, std::string(100'000, 'x')}, {"\xee\x80\x80", 1}},
      ValueMap{{"data", ValueMap{{"z", std::string(70, '"')}, {"y", std::string(5000, 'y')}}}},
  };
  for (const Value& value : cases) {
    const std::string expected = canonical(value);
    for (const std::size_t bufferSize : {64u, 100u, 4096u}) {
      SCOPED_TRACE(::testing::Message() << expected.substr(0, 40) << ", buffer " << bufferSize);
      EXPECT_EQ(joinedPieces(value, bufferSize), expected);
    }
  }
}

// A long text that needs no escape goes to the sink from the value itself, not through a copy.
TEST(CanonicalPieces, HandOverLongTextsWithoutCopying) {
  const Value value = ValueMap{{"body", std::string(1 << 20, 'x') + "\n" + std::string(5000, 'y')}};
  const std::string& body = value.asMap().at("body").asString();
  std::vector<std::string_view> pieces;
  EXPECT_EQ(joinedPieces(value, 4096, &pieces), canonical(value));
  std::size_t direct = 0;
  for (const std::string_view piece : pieces) {
    if (piece.data() >= body.data() && piece.data() < body.data() + body.size())
      direct += piece.size();
  }
  EXPECT_EQ(direct, body.size() - 1);
}

TEST(CanonicalPieces, FailLikeTheWriterOfWholeTexts) {
  const struct {
    Value value;
    std::string message;
  } cases[] = {
      {ValueList{std::string(10'000, 'a'), Bytes{1}}, "Bytes cannot be written as JSON"},
      {ValueMap{{"a", std::numeric_limits<double>::infinity()}},
       "Number cannot be written as JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      joinedPieces(c.value, 64);
      ADD_FAILURE() << "written";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::Format);
      EXPECT_EQ(failure.message(), c.message);
    }
  }
  EXPECT_THROW(joinedPieces(Value(1), 63), std::invalid_argument);
}

}  // namespace
}  // namespace pelmora
