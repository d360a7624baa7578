// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "toolkit/failure.h"

namespace pelmora {
namespace {

// Characters on both sides of every boundary that changes the key order: ASCII, two-byte,
// U+E000 and U+FFFF (UTF-16 code units above the surrogates), U+10000 and U+1F600 (surrogate
// pairs, which sort before U+E000 in UTF-16 but after it in UTF-8).
const std::vector<std::string> kKeyPieces = {"a",
                                             "Z",
                                             "\xc3\xa9",
                                             "\xe6\x97\xa5",
                                             "\xee\x80\x80",
                                             "\xef\xbf\xbf",
                                             "\xf0\x90\x80\x80",
                                             "\xf0\x9f\x98\x80",
                                             "\xed\x9f\xbf"};

std::u16string toUtf16(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    std::uint32_t cp = length == 1 ? lead : lead & (0xff >> (length + 1));
    for (int k = 1; k < length; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xd800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + ((cp - 0x10000) & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

void expectFormatFailure(const std::function<void()>& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::Format);
    EXPECT_EQ(failure.message(), message);
  }
}

Value nested(std::size_t depth, bool objects) {
  Value value = 1;
  for (std::size_t i = 0; i < depth; ++i) {
    value = objects ? Value(ValueMap{{"k", std::move(value)}}) : Value(ValueList{std::move(value)});
  }
  return value;
}

std::string nestedText(std::size_t depth) {
  return std::string(depth, '[') + "1" + std::string(depth, ']');
}

TEST(Canonical, WritesValuesInCanonicalForm) {
  const double kMax = std::numeric_limits<double>::max();
  const std::int64_t kMinInt = std::numeric_limits<std::int64_t>::min();
  const struct {
    Value value;
    std::string expected;
  } cases[] = {
      {Value(), "null"},
      {true, "true"},
      {false, "false"},
      {0, "0"},
      {-42, "-42"},
      {Value(static_cast<long long>(kMinInt)), "-9223372036854775808"},
      {Value(std::numeric_limits<long long>::max()), "9223372036854775807"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {1e20, "100000000000000000000.0"},
      {123456789012345680000.0, "123456789012345680000.0"},
      {1e21, "1e+21"},
      {-1.5e300, "-1.5e+300"},
      {kMax, "1.7976931348623157e+308"},
      {1e-6, "0.000001"},
      {1.2345e-5, "0.000012345"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {"", "\"\""},
      {"\"\\/", R"("\"\\/")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f \xe2\x80\xa8 \xc3\xa9 \xf0\x9f\x98\x80",
       "\"\x7f \xe2\x80\xa8 \xc3\xa9 \xf0\x9f\x98\x80\""},
      // Escapes before, inside and after whole eight-byte words.
      {"0123456789abcdef\"0123456\n", R"("0123456789abcdef\"0123456\n")"},
      {"01234567\x1b", R"("01234567\u001b")"},
      {ValueList{}, "[]"},
      {ValueMap{}, "{}"},
      {ValueList{1, "a", Value(), ValueList{}}, R"([1,"a",null,[]])"},
      {ValueMap{{"b", 1}, {"a", ValueMap{{"d", 1.5}, {"c", ValueList{true}}}}},
       R"({"a":{"c":[true],"d":1.5},"b":1})"},
      {ValueMap{{"ab", 1}, {"a", 2}, {"B", 3}, {"", 4}}, R"({"":4,"B":3,"a":2,"ab":1})"},
      // U+1F600 (a surrogate pair) before U+E000 and U+FFFF; U+FFFF after U+E000.
      {ValueMap{{"\xef\xbf\xbf", 1}, {"\xee\x80\x80", 2}, {"\xf0\x9f\x98\x80", 3}, {"z", 4}},
       "{\"z\":4,\"\xf0\x9f\x98\x80\":3,\"\xee\x80\x80\":2,\"\xef\xbf\xbf\":1}"},
      {ValueMap{{"\xe2\x82\xac", 1}, {"\xf0\x9f\x98\x80", 2}},
       "{\"\xe2\x82\xac\":1,\"\xf0\x9f\x98\x80\":2}"},
      {ValueMap{{"a\xef\xbf\xbf", 1}, {"a\xf0\x90\x80\x80", 2}},
       "{\"a\xf0\x90\x80\x80\":2,\"a\xef\xbf\xbf\":1}"},
      {ValueMap{{"k\"\n", 1}}, R"({"k\"\n":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(canonical(c.value), c.expected);
  }
}

TEST(Canonical, SortsKeysByUtf16CodeUnits) {
  std::mt19937 random(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) {
    std::string key;
    const int length = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < length; ++k) key += kKeyPieces[random() % kKeyPieces.size()];
    keys.push_back(key);
  }
  ValueMap map;
  for (const auto& key : keys) map.set(key, 0);
  std::vector<std::string> expected;
  for (const auto& [key, value] : map) expected.push_back(key);
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return toUtf16(a) < toUtf16(b); });

  const Value parsed = parseJson(canonical(Value(map)));
  std::vector<std::string> written;
  for (const auto& [key, value] : parsed.asMap()) written.push_back(key);
  EXPECT_EQ(written, expected);

  // Maps already in canonical order are written as they stand; byte order is not that order.
  ValueMap inOrder;
  for (const auto& key : expected) inOrder.set(key, 0);
  EXPECT_EQ(canonical(Value(inOrder)), canonical(Value(map)));
  EXPECT_EQ(canonical(ValueMap{{"\uE000", 1}, {"\U0001F600", 2}}),
            "{\"\U0001F600\":2,\"\uE000\":1}");
}

TEST(Canonical, RefusesValuesJsonCannotHold) {
  const struct {
    Value value;
    std::string message;
  } cases[] = {
      {Bytes{1, 2}, "Bytes cannot be written as JSON"},
      {ValueMap{{"a", ValueList{Bytes{}}}}, "Bytes cannot be written as JSON"},
      {std::numeric_limits<double>::quiet_NaN(), "Number cannot be written as JSON"},
      {ValueList{-std::numeric_limits<double>::infinity()}, "Number cannot be written as JSON"},
      {nested(kMaxJsonDepth + 1, false), "JSON nesting too deep"},
      {nested(kMaxJsonDepth + 1, true), "JSON nesting too deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    expectFormatFailure([&] { canonical(c.value); }, c.message);
  }
  EXPECT_NO_THROW(canonical(nested(kMaxJsonDepth, true)));
}

TEST(Canonical, AppendsToExistingTextAndLeavesItAloneOnFailure) {
  std::string out = "x";
  appendCanonical(out, ValueMap{{"b", 2}, {"a", 1}});
  EXPECT_EQ(out, R"(x{"a":1,"b":2})");
  EXPECT_THROW(appendCanonical(out, ValueList{"long text", 1, Bytes{}}), Failure);
  EXPECT_EQ(out, R"(x{"a":1,"b":2})");
}

TEST(Canonical, GrowsPastItsSizeEstimateWhenEscaping) {
  // Every character of these strings turns into six, far beyond the estimated size.
  const std::string controls(5000, '\x01');
  std::string expected = "[";
  for (int i = 0; i < 3; ++i) {
    expected += (i ? ",\"" : "\"");
    for (std::size_t k = 0; k < controls.size(); ++k) expected += "\\u0001";
    expected += "\"";
  }
  expected += "]";
  EXPECT_EQ(canonical(ValueList{controls, controls, controls}), expected);
}

// Small pieces appended to a long text grow it by their own size: doubling (and zeroing) the
// whole text for each piece made writing a large document quadratic.
TEST(Canonical, AppendingToALongTextGrowsItByThePieceOnly) {
  std::string out(1 << 20, 'x');
  out.reserve(out.size() + 4096);
  const std::size_t capacity = out.capacity();
  for (int i = 0; i < 20; ++i) {
    appendQuoted(out, "key");
    appendQuoted(out, "tab\t");
    appendCanonical(out, ValueMap{{"b", "x"}, {"a", ValueList{1, 2.5, "\u0001"}}});
  }
  EXPECT_EQ(out.capacity(), capacity);
  const std::string pieces = R"("key""tab\t"{"a":[1,2.5,"\u0001"],"b":"x"})";
  EXPECT_EQ(out.size(), (1u << 20) + 20 * pieces.size());
  EXPECT_TRUE(out.ends_with(pieces));
}

TEST(Canonical, QuotesTextAlone) {
  for (const std::string& text :
       {std::string(), std::string("plain"), std::string("\"\\\b\f\n\r\t\x01\x1f"),
        std::string(40, 'a') + "\x7f\xc3\xa9" + std::string(20, '"'), std::string(1, '\0')}) {
    std::string out = "prefix";
    appendQuoted(out, text);
    EXPECT_EQ(out, "prefix" + canonical(Value(text)));
    EXPECT_EQ(quotedSize(text), out.size() - 6);
  }
  // Long texts are scanned in blocks; an escape is found wherever it sits in them.
  for (std::size_t at = 0; at < 150; ++at) {
    for (const auto& [raw, escaped] : {std::pair<char, std::string>{'"', "\\\""},
                                       {'\\', "\\\\"},
                                       {'\x1f', "\\u001f"},
                                       {'\n', "\\n"}}) {
      std::string text(150, 'a');
      text[at] = raw;
      const std::string expected = '"' + text.substr(0, at) + escaped + text.substr(at + 1) + '"';
      ASSERT_EQ(canonical(Value(text)), expected) << at;
      ASSERT_EQ(quotedSize(text), expected.size()) << at;
    }
  }
}

TEST(ParseJson, ReadsTextIntoCanonicalValues) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {" { \"b\" : [ 1 , 2.0 ] , \"a\" : null }\n", R"({"a":null,"b":[1,2.0]})"},
      {"1", "1"},
      {"-0", "0"},
      {"-0.0", "-0.0"},
      {"1E2", "100.0"},
      {"1e-400", "0.0"},
      {"2.50", "2.5"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {R"("\u00e9\ud83d\ude00\/\u0000")", "\"\xc3\xa9\xf0\x9f\x98\x80/\\u0000\""},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {"\"\xe2\x80\xa8\"", "\"\xe2\x80\xa8\""},
      {"-1e-400", "-0.0"},
      {"4.9e-324", "5e-324"},
      {"0.1e-999999999999999999999", "0.0"},
      {"12345678901234567890123.0", "1.2345678901234568e+22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(canonical(parseJson(c.text)), c.expected);
  }
}

// Long strings are scanned in blocks of 16 and 64 bytes; an escape, a quote or a raw control
// character must be found at every offset of a block, and a string may end at any offset.
TEST(ParseJson, FindsEveryEscapeInLongStrings) {
  for (std::size_t at = 0; at < 140; ++at) {
    SCOPED_TRACE(at);
    const std::string plain(at, 'a');
    const std::string tail(150 - at, 'b');
    EXPECT_EQ(parseJson("\"" + plain + "\\n" + tail + "\"").asString(), plain + "\n" + tail);
    EXPECT_EQ(parseJson("[\"" + plain + "\"]").asList()[0].asString(), plain);
    expectFormatFailure([&] { parseJson("\"" + plain + "\n" + tail + "\""); }, "Invalid JSON");
    expectFormatFailure([&] { parseJson("\"" + plain); }, "Invalid JSON");
  }
}

TEST(ParseJson, KeepsIntegersAndDoublesApart) {
  const Value value = parseJson(R"([1, 1.0, 1e0, -7])");
  const ValueList& list = value.asList();
  EXPECT_TRUE(list[0].isInt());
  EXPECT_TRUE(list[1].isDouble());
  EXPECT_TRUE(list[2].isDouble());
  EXPECT_EQ(list[3].asInt(), -7);
}

TEST(ParseJson, DuplicateKeyTakesLastValueAtFirstPosition) {
  const Value value = parseJson(R"({"a":1,"b":2,"a":3})");
  const ValueMap& map = value.asMap();
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.begin()->first, "a");
  EXPECT_EQ(map.begin()->second, Value(3));
}

TEST(ParseJson, RejectsInvalidText) {
  const std::string cases[] = {
      "",
      "   ",
      "{",
      "[1,]",
      R"({"a"})",
      R"({"a":1,})",
      "01",
      "1 2",
      "{} x",
      "nul",
      "NaN",
      "'a'",
      "\"a\nb\"",
      "\"\xff\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      R"("\ud800")",
      R"("\udc00")",
      R"("\ud800\u0041")",
      "\"abc",
      "\"abc\\",
      "\xef\xbb\xbf"
      "1",
      "1e999999999999999999",
      R"("\x41")",
      "9223372036854775808",
      "-9223372036854775809",
      "18446744073709551616",
      "123456789012345678901234567890",
      "1e400",
      "-1e400",
      std::string("[1]\0", 4),
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    expectFormatFailure([&] { parseJson(text); }, "Invalid JSON");
    expectFormatFailure([&] { parseJson(text, JsonBudget{}); }, "Invalid JSON");
  }
}

TEST(ParseJson, LimitsNesting) {
  EXPECT_NO_THROW(parseJson(nestedText(kMaxJsonDepth)));
  expectFormatFailure([] { parseJson(nestedText(kMaxJsonDepth + 1)); }, "Invalid JSON");
  expectFormatFailure([] { parseJson(nestedText(100000)); }, "Invalid JSON");
  const auto emptyArrays = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_NO_THROW(parseJson(emptyArrays(kMaxJsonDepth)));
  expectFormatFailure([&] { parseJson(emptyArrays(kMaxJsonDepth + 1)); }, "Invalid JSON");
  EXPECT_NO_THROW(parseJson(canonical(nested(kMaxJsonDepth, true))));
}

TEST(ParseJson, RoundTripsGeneratedValues) {
  std::mt19937_64 random(11);
  const auto text = [&] {
    std::string s;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) {
      if (random() % 3 == 0) {
        s += static_cast<char>(random() % 0x80);
      } else {
        s += kKeyPieces[random() % kKeyPieces.size()];
      }
    }
    return s;
  };
  std::function<Value(int)> generate = [&](int depth) -> Value {
    switch (depth > 4 ? random() % 5 : random() % 7) {
      case 0:
        return Value();
      case 1:
        return random() % 2 == 0;
      case 2:
        return Value(static_cast<long long>(random()));
      case 3: {
        double d = std::bit_cast<double>(random());
        return std::isfinite(d) ? Value(d) : Value(0.25);
      }
      case 4:
        return text();
      case 5: {
        ValueList list;
        for (int i = static_cast<int>(random() % 4); i > 0; --i)
          list.push_back(generate(depth + 1));
        return list;
      }
      default: {
        ValueMap map;
        for (int i = static_cast<int>(random() % 4); i > 0; --i)
          map.set(text(), generate(depth + 1));
        return map;
      }
    }
  };
  for (int i = 0; i < 300; ++i) {
    const Value value = generate(0);
    const std::string first = canonical(value);
    const Value parsed = parseJson(first);
    EXPECT_EQ(parsed, value) << first;
    EXPECT_EQ(canonical(parsed), first);
    // Built at measured sizes, the same Values.
    EXPECT_EQ(parseJson(first, JsonBudget{1000, "over"}), value) << first;
  }
  EXPECT_EQ(parseJson(R"({"b":1,"a":[{"x":[]},2],"b":3})", JsonBudget{}),
            parseJson(R"({"b":1,"a":[{"x":[]},2],"b":3})"));
}

// A document from outside may take only so much memory: text made of the smallest values is
// refused before anything is built, text as people write it passes with room to spare.
TEST(ParseJson, KeepsADocumentFromOutsideWithinItsBudget) {
  std::string zeros = R"({"notebook":{"pad":[)";
  for (int i = 0; i < 200000; ++i) zeros += "0,";
  zeros += "0]}}";
  expectFormatFailure(
      [&] {
        parseJson(zeros, JsonBudget{8, "Workspace exceeds 32 MiB"});
      },
      "Workspace exceeds 32 MiB");
  EXPECT_GT(jsonMemoryEstimate(zeros, SIZE_MAX), zeros.size() * 18) << "forty bytes a zero";
  for (const char* dense : {"[[],[],[],[]]", "[{},{},{},{}]", R"({"a":"","b":"","c":""})"}) {
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) text += std::string(dense) + ",";
    text += "0]";
    SCOPED_TRACE(dense);
    EXPECT_THROW(parseJson(text, JsonBudget{}), Failure);
  }

  // Entries as the editor writes them: texts, tags, dates and shopping items.
  Value document = parseJson(R"({"revisions":[]})");
  ValueList revisions;
  for (int i = 0; i < 2000; ++i) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", i + 1);
    ValueList items;
    for (int k = 0; k < 6; ++k) {
      items.push_back(ValueMap{{"checked", k == 0},
                               {"id", std::string(id) + std::to_string(k)},
                               {"text", "Milk " + std::to_string(k)}});
    }
    revisions.push_back(
        ValueMap{{"data", ValueMap{{"id", std::string(id)},
                                   {"section", "shopping"},
                                   {"title", "Entry " + std::to_string(i)},
                                   {"body", "A few words."},
                                   {"done", false},
                                   {"tags", ValueList{Value("home"), Value("food"), Value("x")}},
                                   {"createdUtc", "2024-01-01T10:00:00.000Z"},
                                   {"modifiedUtc", "2024-01-01T10:00:00.000Z"},
                                   {"shoppingItems", std::move(items)}}},
                 {"key", "item:" + std::string(id)},
                 {"modifiedUtc", "2024-01-01T10:00:00.000Z"},
                 {"parents", ValueList{Value("6f1c558d-996b-40e5-b1b9-82350e8ff17f")}},
                 {"revision", "1a41fae0-7a03-4659-a078-f0610932ca0f"}});
  }
  document.asMap().set("revisions", std::move(revisions));
  const std::string text = canonical(document);
  const double ratio = double(jsonMemoryEstimate(text, SIZE_MAX)) / double(text.size());
  std::cout << "memory per byte of a dense notebook: " << ratio << "\n";
  EXPECT_LT(ratio, JsonBudget{}.bytesPerByte * 0.6);
  EXPECT_EQ(parseJson(text, JsonBudget{}), document);
}

TEST(ParseJson, ParsesLargeDocumentsRepeatedly) {
  // Crosses the size above which the parser's buffers are dropped after use.
  std::string blob(6u << 20, 'A');
  const std::string text = R"({"blob":")" + blob + R"(","n":[1,2]})";
  for (int i = 0; i < 2; ++i) {
    const Value value = parseJson(text);
    EXPECT_EQ(value.get("blob")->asString().size(), blob.size());
    EXPECT_EQ(canonical(parseJson(R"({"small":true})")), R"({"small":true})");
  }
}

TEST(Object, CopiesMapsAndRejectsOtherValues) {
  const Value map = ValueMap{{"a", 1}};
  EXPECT_EQ(object(map), map.asMap());
  for (const Value& other : {Value(), Value(1), Value("{}"), Value(ValueList{})}) {
    expectFormatFailure([&] { object(other); }, "Expected a JSON object");
  }
}

}  // namespace
}  // namespace pelmora
