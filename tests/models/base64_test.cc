// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/failure.h"

namespace pelmora {
namespace {

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Every case runs on both paths, whatever the processor offers.
class Base64Test : public ::testing::TestWithParam<Base64Path> {
 protected:
  static std::string encode(std::span<const std::uint8_t> bytes) {
    std::string text((bytes.size() + 2) / 3 * 4, '?');
    encodeInto(bytes, text);
    return text;
  }
  static void encodeInto(std::span<const std::uint8_t> bytes, std::span<char> out) {
    detail::base64EncodeInto(GetParam(), bytes, out);
  }
  static Bytes decode(std::string_view text) { return detail::base64Decode(GetParam(), text); }
  static std::size_t decodeInPieces(
      std::string_view text, std::span<std::uint8_t> buffer,
      const std::function<void(std::span<const std::uint8_t>)>& sink) {
    return detail::base64DecodeInPieces(GetParam(), text, buffer, sink);
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, Base64Test,
                         ::testing::Values(Base64Path::Vector, Base64Path::Portable),
                         [](const ::testing::TestParamInfo<Base64Path>& info) {
                           return info.param == Base64Path::Vector ? "Vector" : "Portable";
                         });

TEST_P(Base64Test, EncodesAndDecodesStandardVectors) {
  const struct {
    std::string plain;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(encode(bytesOf(c.plain)), c.encoded);
    EXPECT_EQ(decode(c.encoded), bytesOf(c.plain));
    // The public functions, on the path this processor takes.
    EXPECT_EQ(base64Encode(bytesOf(c.plain)), c.encoded);
    EXPECT_EQ(base64Decode(c.encoded), bytesOf(c.plain));
    EXPECT_EQ(base64DecodedLength(c.encoded), c.plain.size());
  }
}

// Bit by bit, as the standard describes it.
std::string referenceEncoding(const Bytes& bytes) {
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t bit = 0; bit < bytes.size() * 8; bit += 6) {
    int sextet = 0;
    for (std::size_t b = bit; b < bit + 6; ++b) {
      const int value = b < bytes.size() * 8 ? bytes[b / 8] >> (7 - b % 8) & 1 : 0;
      sextet = sextet << 1 | value;
    }
    text += alphabet[sextet];
  }
  while (text.size() % 4 != 0) text += '=';
  return text;
}

// Long enough for the vector blocks of both directions and every tail after them.
TEST_P(Base64Test, RoundTripsEveryByteAtEveryTailLength) {
  Bytes all(256 * 3);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  for (std::size_t length = 0; length <= all.size(); length += length < 100 ? 1 : 37) {
    const Bytes bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string text = encode(bytes);
    ASSERT_EQ(text, referenceEncoding(bytes)) << length;
    EXPECT_EQ(decode(text), bytes);
    EXPECT_EQ(base64DecodedLength(text), length);
  }
}

// What each decoder does with `text` on `path`: the failure it raised, or nothing when it accepted
// the text. The piecewise decoder writes through a buffer of `bufferSize` bytes.
std::vector<std::optional<Failure>> decoderFailures(Base64Path path, const std::string& text,
                                                    std::size_t bufferSize) {
  std::vector<std::uint8_t> buffer(bufferSize);
  const auto ignore = [](std::span<const std::uint8_t>) {};
  std::vector<std::optional<Failure>> failures;
  for (const auto& action :
       {std::function<void()>([&] { detail::base64Decode(path, text); }),
        std::function<void()>([&] { detail::base64DecodeInPieces(path, text, buffer, ignore); }),
        std::function<void()>([&] { base64DecodedLength(text); })}) {
    try {
      action();
      failures.emplace_back();
    } catch (const Failure& failure) {
      failures.emplace_back(failure);
    }
  }
  return failures;
}

TEST_P(Base64Test, RejectsMalformedText) {
  const std::string cases[] = {
      "Zg=",       // length not a multiple of four
      "Zg",        // missing padding
      "Z===",      // three padding characters
      "====",      // nothing but padding
      "Zg==Zg==",  // padding before the end
      "Zm=v",      // padding inside a group
      "Zh==",      // unused bits set
      "Zm9=",      // unused bits set
      "Zm 9v",     // whitespace
      "Zm9v\n",    // trailing newline
      "Zm-_",      // URL-safe alphabet
      "Zm9\xff",   // byte outside ASCII
      std::string("Zm9\0", 4),
      "Zm9vZm9vZm9vZm9vZm9vZm9v!m9v",  // bad character in the last group
      "Zm9v!m9vZm9v",                  // bad character in the second of a pair of groups
      "Zm9vZm9vZ!9vZm9v",              // bad character in a group after the pairs
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    for (const auto& failure : decoderFailures(GetParam(), text, 4)) {
      if (!failure) {
        ADD_FAILURE() << "accepted";
        continue;
      }
      EXPECT_EQ(failure->kind(), FailureKind::Format);
      EXPECT_EQ(failure->message(), "Invalid base64 data");
    }
  }
}

// Every byte value at every position of a text long enough for the decoder's vector blocks, the
// group pairs after them and the last group: accepted exactly when it is in the alphabet.
TEST_P(Base64Test, ChecksEveryCharacterOfLongTexts) {
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes bytes(150);
  std::iota(bytes.begin(), bytes.end(), 11);
  const std::string good = encode(bytes);
  for (std::size_t position = 0; position < good.size(); ++position) {
    for (int c = 0; c < 256; ++c) {
      std::string text = good;
      text[position] = static_cast<char>(c);
      if (alphabet.find(text[position]) != std::string_view::npos) {
        // The changed sextet lands in the decoded bytes, which encode back to the same text.
        ASSERT_EQ(encode(decode(text)), text) << position << " " << c;
        continue;
      }
      if (c == '=' && position + 2 >= text.size()) continue;  // padding, checked above
      for (const auto& failure : decoderFailures(GetParam(), text, 96)) {
        if (!failure) {
          ADD_FAILURE() << "accepted byte " << c << " at " << position;
          continue;
        }
        ASSERT_EQ(failure->message(), "Invalid base64 data");
      }
    }
  }
}

TEST_P(Base64Test, EncodesInPiecesIntoTheirFinalPlace) {
  Bytes bytes(1000);
  std::iota(bytes.begin(), bytes.end(), 3);
  for (const std::size_t length : {0u, 1u, 2u, 47u, 48u, 100u, 1000u}) {
    SCOPED_TRACE(length);
    const std::span<const std::uint8_t> input(bytes.data(), length);
    const std::string whole = encode(input);
    std::string pieces(whole.size(), '?');
    const std::size_t piece = 48;  // whole groups
    for (std::size_t at = 0; at < length; at += piece) {
      const auto part = input.subspan(at, std::min(piece, length - at));
      encodeInto(part, std::span(pieces).subspan(at / 3 * 4, (part.size() + 2) / 3 * 4));
    }
    EXPECT_EQ(pieces, whole);
  }
  std::string tooShort(3, '?');
  EXPECT_THROW(encodeInto(std::span(bytes.data(), 3), tooShort), std::invalid_argument);
}

TEST_P(Base64Test, DecodesInPiecesOfAnySize) {
  Bytes all(100);
  std::iota(all.begin(), all.end(), 7);
  for (std::size_t length = 0; length <= all.size(); length += 7) {
    const Bytes bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string text = encode(bytes);
    for (const std::size_t bufferSize : {3u, 4u, 8u, 9u, 4096u}) {
      SCOPED_TRACE(::testing::Message() << length << " bytes, buffer " << bufferSize);
      Bytes buffer(bufferSize);
      Bytes joined;
      const std::size_t decoded =
          decodeInPieces(text, buffer, [&](std::span<const std::uint8_t> piece) {
            EXPECT_LE(piece.size(), bufferSize);
            joined.insert(joined.end(), piece.begin(), piece.end());
          });
      EXPECT_EQ(decoded, length);
      EXPECT_EQ(joined, bytes);
    }
  }
}

}  // namespace
}  // namespace pelmora
