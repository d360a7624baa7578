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

TEST(Base64, EncodesAndDecodesStandardVectors) {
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

// Long enough for the wide blocks of both directions and every tail after them.
TEST(Base64, RoundTripsEveryByteAtEveryTailLength) {
  Bytes all(256 * 3);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  for (std::size_t length = 0; length <= all.size(); length += length < 100 ? 1 : 37) {
    const Bytes bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string text = base64Encode(bytes);
    ASSERT_EQ(text, referenceEncoding(bytes)) << length;
    EXPECT_EQ(base64Decode(text), bytes);
    EXPECT_EQ(base64DecodedLength(text), length);
  }
}

// What each decoder does with `text`: the failure it raised, or nothing when it accepted the text.
// The piecewise decoder writes through a buffer of `bufferSize` bytes.
std::vector<std::optional<Failure>> decoderFailures(const std::string& text,
                                                    std::size_t bufferSize) {
  std::vector<std::uint8_t> buffer(bufferSize);
  const auto ignore = [](std::span<const std::uint8_t>) {};
  std::vector<std::optional<Failure>> failures;
  for (const auto& action :
       {std::function<void()>([&] { base64Decode(text); }),
        std::function<void()>([&] { base64DecodedLength(text); }),
        std::function<void()>([&] { base64DecodeInPieces(text, buffer, ignore); })}) {
    try {
      action();
      failures.emplace_back();
    } catch (const Failure& failure) {
      failures.emplace_back(failure);
    }
  }
  return failures;
}

TEST(Base64, RejectsMalformedText) {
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
    for (const auto& failure : decoderFailures(text, 4)) {
      if (!failure) {
        ADD_FAILURE() << "accepted";
        continue;
      }
      EXPECT_EQ(failure->kind(), FailureKind::Format);
      EXPECT_EQ(failure->message(), "Invalid base64 data");
    }
  }
}

// Every byte value at every position of a text long enough for the decoder's wide blocks, the
// group pairs after them and the last group: accepted exactly when it is in the alphabet.
TEST(Base64, ChecksEveryCharacterOfLongTexts) {
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes bytes(150);
  std::iota(bytes.begin(), bytes.end(), 11);
  const std::string good = base64Encode(bytes);
  for (std::size_t position = 0; position < good.size(); ++position) {
    for (int c = 0; c < 256; ++c) {
      std::string text = good;
      text[position] = static_cast<char>(c);
      if (alphabet.find(text[position]) != std::string_view::npos) {
        // The changed sextet lands in the decoded bytes, which encode back to the same text.
        ASSERT_EQ(base64Encode(base64Decode(text)), text) << position << " " << c;
        continue;
      }
      if (c == '=' && position + 2 >= text.size()) continue;  // padding, checked above
      for (const auto& failure : decoderFailures(text, 96)) {
        if (!failure) {
          ADD_FAILURE() << "accepted byte " << c << " at " << position;
          continue;
        }
        ASSERT_EQ(failure->message(), "Invalid base64 data");
      }
    }
  }
}

TEST(Base64, EncodesInPiecesIntoTheirFinalPlace) {
  Bytes bytes(1000);
  std::iota(bytes.begin(), bytes.end(), 3);
  for (const std::size_t length : {0u, 1u, 2u, 47u, 48u, 100u, 1000u}) {
    SCOPED_TRACE(length);
    const std::span<const std::uint8_t> input(bytes.data(), length);
    const std::string whole = base64Encode(input);
    std::string pieces(whole.size(), '?');
    const std::size_t piece = 48;  // whole groups
    for (std::size_t at = 0; at < length; at += piece) {
      const auto part = input.subspan(at, std::min(piece, length - at));
      base64EncodeInto(part, std::span(pieces).subspan(at / 3 * 4, (part.size() + 2) / 3 * 4));
    }
    EXPECT_EQ(pieces, whole);
  }
  std::string tooShort(3, '?');
  EXPECT_THROW(base64EncodeInto(std::span(bytes.data(), 3), tooShort), std::invalid_argument);
}

TEST(Base64, DecodesInPiecesOfAnySize) {
  Bytes all(100);
  std::iota(all.begin(), all.end(), 7);
  for (std::size_t length = 0; length <= all.size(); length += 7) {
    const Bytes bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string text = base64Encode(bytes);
    for (const std::size_t bufferSize : {3u, 4u, 8u, 9u, 4096u}) {
      SCOPED_TRACE(::testing::Message() << length << " bytes, buffer " << bufferSize);
      Bytes buffer(bufferSize);
      Bytes joined;
      const std::size_t decoded =
          base64DecodeInPieces(text, buffer, [&](std::span<const std::uint8_t> piece) {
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
