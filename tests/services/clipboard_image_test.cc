// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/clipboard_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/services/image_decoder.h"
#include "tests/services/test_pictures.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

using namespace std::string_view_literals;
using testing::bilevelPng;
using testing::encodedPicture;
using testing::paddedPng;
using testing::tinyGif;

std::optional<std::string> failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::Format) << failure.message();
    return failure.message();
  }
  return std::nullopt;
}

Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// A JPEG whose header reads well but whose first Huffman table cannot be built, so that only
// decoding the picture finds the fault: two codes of length 1 leave no room for the rest.
Bytes jpegWithBrokenHuffmanTable(int width, int height) {
  Bytes jpeg = encodedPicture("jpeg", width, height);
  for (std::size_t i = 0; i + 21 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc4) {
      std::uint8_t* counts = &jpeg[i + 5];
      for (int length = 1; length < 16; ++length) {
        if (counts[length] >= 2) {
          counts[length] -= 2;
          counts[0] += 2;
          return jpeg;
        }
      }
    }
  }
  ADD_FAILURE() << "no Huffman table to break";
  return jpeg;
}

struct LimitCase {
  const char* name;
  std::function<Bytes()> bytes;
  std::optional<std::string> failure;  // none: accepted
};

TEST(ClipboardImageTest, LimitsComeBeforeDecoding) {
  const LimitCase cases[] = {
      {"empty", [] { return Bytes(); }, "Clipboard image exceeds attachment limit"},
      {"exactly 8 MiB", [] { return paddedPng(bilevelPng(16, 16), 8'388'608); }, std::nullopt},
      {"8 MiB and one byte", [] { return paddedPng(bilevelPng(16, 16), 8'388'609); },
       "Clipboard image exceeds attachment limit"},
      {"8192 x 4096", [] { return bilevelPng(8192, 4096); }, std::nullopt},
      {"8193 x 1", [] { return bilevelPng(8193, 1); }, "Clipboard image dimensions exceed limit"},
      {"1 x 8193", [] { return bilevelPng(1, 8193); }, "Clipboard image dimensions exceed limit"},
      {"6000 x 6000", [] { return bilevelPng(6000, 6000); },
       "Clipboard image dimensions exceed limit"},
      {"RIFF that is not WEBP", [] { return text("RIFF\x24\0\0\0WAVEfmt "sv); },
       "Unsupported clipboard image format"},
      {"RIFF shorter than 12 bytes", [] { return text("RIFF\x24\0\0\0WEB"sv); },
       "Unsupported clipboard image format"},
      {"BMP", [] { return text("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0"sv); },
       "Unsupported clipboard image format"},
      {"PNG signature and garbage",
       [] { return text("\x89PNG\r\n\x1a\nthis is not a chunk at all"); }, "Invalid image"},
      {"truncated JPEG",
       [] {
         const Bytes jpeg = encodedPicture("jpeg", 64, 64);
         return Bytes(jpeg.begin(), jpeg.begin() + 40);
       },
       "Invalid image"},
      {"JPEG with a broken Huffman table, small", [] { return jpegWithBrokenHuffmanTable(40, 30); },
       "Invalid image"},
      {"JPEG with a broken Huffman table, decoded at a scale",
       [] { return jpegWithBrokenHuffmanTable(1500, 900); }, "Invalid image"},
      {"JPEG decoded at a scale", [] { return encodedPicture("jpeg", 1500, 900); }, std::nullopt},
      {"JPEG narrower than the test width", [] { return encodedPicture("jpeg", 100, 900); },
       std::nullopt},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.bytes();
    EXPECT_EQ(failureOf([&] { clipboardImage(bytes); }), c.failure);
    if (c.failure) {
      EXPECT_EQ(failureOf([&] { clipboardPng(bytes); }), c.failure);
    }
  }
}

TEST(ClipboardImageTest, TestDecodeReadsTheWholeJpegAtAScale) {
  // The broken table passes the header check, so only the test decode can refuse the picture.
  const Bytes broken = jpegWithBrokenHuffmanTable(1500, 900);
  const ImageSize size = ImageDecoder::headerSize(broken, ImageFormat::Jpeg);
  EXPECT_EQ(size.width, 1500);
  EXPECT_EQ(size.height, 900);
  EXPECT_EQ(failureOf([&] { ImageDecoder::testDecode(broken, ImageFormat::Jpeg, 128); }),
            "Invalid image");
}

TEST(ClipboardImageTest, NamesTheAttachmentAfterTheDetectedFormat) {
  struct Case {
    Bytes bytes;
    const char* name;
    const char* mime;
  };
  const Case cases[] = {
      {encodedPicture("png", 20, 10), "clipboard.png", "image/png"},
      {encodedPicture("jpeg", 20, 10), "clipboard.jpg", "image/jpeg"},
      {tinyGif(), "clipboard.gif", "image/gif"},
      {encodedPicture("webp", 20, 10), "clipboard.webp", "image/webp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JournalImage image = clipboardImage(c.bytes);
    EXPECT_EQ(image.name, c.name);
    EXPECT_EQ(image.mime, c.mime);
    EXPECT_EQ(image.size, static_cast<std::int64_t>(c.bytes.size()));
    EXPECT_EQ(image.hash, sha256Hex(c.bytes));
    EXPECT_EQ(base64Decode(image.base64), c.bytes);
    EXPECT_EQ(image.reference(), (ValueMap{{"hash", image.hash},
                                           {"name", c.name},
                                           {"size", Value(image.size)},
                                           {"mime", c.mime}}));
  }
}

TEST(ClipboardImageTest, PngKeepsTheFirstFrameAtFullSize) {
  for (const char* type : {"jpeg", "webp", "png"}) {
    SCOPED_TRACE(type);
    const Bytes png = clipboardPng(encodedPicture(type, 300, 120));
    EXPECT_EQ(ImageDecoder::detectFormat(png), ImageFormat::Png);
    const ImageSize size = ImageDecoder::headerSize(png, ImageFormat::Png);
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 120);
  }
}

TEST(ClipboardImageTest, PngThatWouldExceedTheLimitIsRefused) {
  // Noise does not compress: 1800 × 1800 pixels are about 9.7 MB as PNG, but far less as JPEG.
  const Bytes jpeg = testing::noisyPicture("jpeg", 1800, 1800);
  ASSERT_LT(jpeg.size(), 8'388'608u);
  EXPECT_EQ(failureOf([&] { clipboardPng(jpeg); }), "Clipboard PNG exceeds attachment limit");
}

}  // namespace
}  // namespace pelmora
