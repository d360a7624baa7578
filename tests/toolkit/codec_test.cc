// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/failure.h"
#include "toolkit/standard_method_codec.h"

namespace pelmora {
namespace {

using Codec = StandardMethodCodec;

Value nested(int depth) {
  Value v = 1;
  for (int i = 0; i < depth; ++i) v = ValueList{v};
  return v;
}

struct RoundTrip {
  const char* name;
  Value value;
  Bytes expected;  // empty: only the round trip is checked
};

TEST(CodecTest, EveryValueTypeRoundTripsWithItsDocumentedBytes) {
  std::string longText(200, 'x');
  const std::vector<RoundTrip> cases = {
      {"null", Value(), {0x00}},
      {"true", true, {0x01}},
      {"false", false, {0x02}},
      {"int", 258, {0x03, 0x02, 0x01, 0, 0, 0, 0, 0, 0}},
      {"negative int", -1, {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"int64 max", std::numeric_limits<long long>::max(), {}},
      {"int64 min", std::numeric_limits<long long>::min(), {}},
      {"double", 1.5, {0x04, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"negative zero", -0.0, {0x04, 0, 0, 0, 0, 0, 0, 0, 0x80}},
      {"infinity", std::numeric_limits<double>::infinity(), {}},
      {"string", "hé", {0x05, 0x03, 'h', 0xC3, 0xA9}},
      {"empty string", "", {0x05, 0x00}},
      {"string with NUL", std::string("a\0b", 3), {0x05, 0x03, 'a', 0x00, 'b'}},
      {"two-byte size", longText, {}},
      {"bytes", Bytes{0x00, 0xFF}, {0x06, 0x02, 0x00, 0xFF}},
      {"empty bytes", Bytes{}, {0x06, 0x00}},
      {"list", ValueList{1, "a"}, {0x07, 0x02, 0x03, 1, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x01, 'a'}},
      {"map keeps key order",
       ValueMap{{"z", true}, {"a", Value()}},
       {0x08, 0x02, 0x01, 'z', 0x01, 0x01, 'a', 0x00}},
      {"deep but allowed", nested(StandardMethodCodec::maxDepth), {}},
      {"mixed",
       ValueMap{{"list", ValueList{ValueMap{{"b", Bytes{1, 2, 3}}}, 2.25, false}},
                {"text", "Grüße 🌍"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes encoded = Codec::encodeValue(c.value);
    if (!c.expected.empty()) {
      EXPECT_EQ(encoded, c.expected);
    }
    Value decoded = Codec::decodeValue(encoded);
    EXPECT_EQ(decoded, c.value);
    if (c.value.isMap()) {
      // Key order is part of what crosses the channel, not only equality.
      auto a = c.value.asMap().begin();
      for (const auto& [key, _] : decoded.asMap()) EXPECT_EQ(key, (a++)->first);
    }
  }
  Bytes nan = Codec::encodeValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(Codec::decodeValue(nan).asDouble()));
  EXPECT_EQ(Codec::encodeValue(Codec::decodeValue(nan)), nan);
}

TEST(CodecTest, EnvelopesAndCallsRoundTrip) {
  MethodCall call{"configure", ValueMap{{"enabled", true}, {"edge", "left"}}};
  EXPECT_EQ(Codec::decodeMethodCall(Codec::encodeMethodCall(call)), call);
  MethodCall bare{"state", {}};
  EXPECT_EQ(Codec::decodeMethodCall(Codec::encodeMethodCall(bare)), bare);

  const std::vector<MethodResult> results = {
      MethodResult::success(ValueMap{{"available", false}}),
      MethodResult::success({}),
      MethodResult::error({"arguments", "Invalid window appearance", {}}),
      MethodResult::error({"CLIPBOARD_IMAGE", std::nullopt, ValueList{1, "x"}}),
      MethodResult::notImplemented(),
  };
  for (const auto& result : results) {
    Bytes bytes;
    switch (result.kind()) {
      case MethodResult::Kind::Success:
        bytes = Codec::encodeSuccessEnvelope(result.value());
        break;
      case MethodResult::Kind::Error:
        bytes = Codec::encodeErrorEnvelope(result.error());
        break;
      default:
        bytes = Codec::encodeNotImplementedEnvelope();
        break;
    }
    EXPECT_EQ(Codec::decodeEnvelope(bytes), result);
  }
}

TEST(CodecTest, EncodingRefusesWhatCannotBeDecoded) {
  EXPECT_THROW(Codec::encodeValue(std::string("\xC3\x28")), Failure);
  EXPECT_THROW(Codec::encodeValue(ValueMap{{"\xFF", 1}}), Failure);
  EXPECT_THROW(Codec::encodeMethodCall({"\xED\xA0\x80", {}}), Failure);  // a surrogate
  EXPECT_THROW(Codec::encodeValue(nested(StandardMethodCodec::maxDepth + 1)), Failure);
}

void expectFormatFailure(const Bytes& bytes) {
  try {
    Codec::decodeValue(bytes);
    ADD_FAILURE() << "decoded malformed bytes";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind(), FailureKind::Format);
  }
}

TEST(CodecTest, EveryTruncationOfAValidMessageFails) {
  Bytes whole = Codec::encodeValue(ValueMap{{"list", ValueList{1, 2.5, "text", Bytes{9, 9}}},
                                            {"flag", true},
                                            {"nested", ValueMap{{"k", Value()}}}});
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    expectFormatFailure(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  Bytes call = Codec::encodeMethodCall({"m", ValueList{1}});
  for (std::size_t n = 0; n < call.size(); ++n) {
    EXPECT_THROW(Codec::decodeMethodCall(std::span(call.data(), n)), Failure);
  }
  Bytes error = Codec::encodeErrorEnvelope({"code", "message", 5});
  for (std::size_t n = 1; n < error.size(); ++n) {
    EXPECT_THROW(Codec::decodeEnvelope(std::span(error.data(), n)), Failure);
  }
}

TEST(CodecTest, MalformedBytesFailWithoutTrustingTheirSizes) {
  Bytes deep(StandardMethodCodec::maxDepth + 1, 0x07);
  for (auto& b : deep) b = 0x07;
  Bytes deepList;
  for (int i = 0; i <= StandardMethodCodec::maxDepth; ++i) {
    deepList.push_back(0x07);
    deepList.push_back(0x01);
  }
  deepList.push_back(0x00);
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"unknown type", {0x09}},
      {"unknown high type", {0xFF}},
      {"string size beyond the end", {0x05, 0x05, 'a'}},
      {"huge string size", {0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"size over 64 bits", {0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"endless size", {0x06, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
      {"non-minimal size", {0x05, 0x81, 0x00, 'a'}},
      {"huge list count", {0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"list count beyond the end", {0x07, 0x03, 0x00, 0x00}},
      {"huge map count", {0x08, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}},
      {"invalid UTF-8", {0x05, 0x02, 0xC3, 0x28}},
      {"overlong UTF-8", {0x05, 0x02, 0xC0, 0xAF}},
      {"UTF-8 surrogate", {0x05, 0x03, 0xED, 0xA0, 0x80}},
      {"UTF-8 beyond U+10FFFF", {0x05, 0x04, 0xF4, 0x90, 0x80, 0x80}},
      {"invalid UTF-8 key", {0x08, 0x01, 0x01, 0xFF, 0x00}},
      {"duplicate key", {0x08, 0x02, 0x01, 'a', 0x00, 0x01, 'a', 0x01}},
      {"trailing bytes", {0x00, 0x00}},
      {"nesting deeper than the limit", deepList},
      {"unterminated deep nesting", deep},
      {"short int", {0x03, 0x01, 0x02}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    expectFormatFailure(bytes);
  }
  const std::vector<std::pair<const char*, Bytes>> envelopes = {
      {"unknown envelope", {0x02, 0x00}},
      {"error code not text", {0x01, 0x00, 0x00, 0x00}},
      {"error message not text", {0x01, 0x05, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}},
      {"trailing after details", {0x01, 0x05, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& [name, bytes] : envelopes) {
    SCOPED_TRACE(name);
    EXPECT_THROW(Codec::decodeEnvelope(bytes), Failure);
  }
  EXPECT_THROW(Codec::decodeMethodCall(Bytes{0x00, 0x00}), Failure);  // no method name
}

}  // namespace
}  // namespace pelmora
