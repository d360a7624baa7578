// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/clipboard_image.h"

#include <glib.h>

#include <memory>
#include <string>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/services/image_decoder.h"
#include "toolkit/failure.h"
#include "toolkit/glib_handles.h"

namespace pelmora {
namespace {

// The checks that come before any pixel is decoded; answers the detected format.
ImageFormat describe(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kMaxAttachmentBytes) {
    throw Failure::format("Clipboard image exceeds attachment limit");
  }
  const auto format = ImageDecoder::detectFormat(bytes);
  if (!format) throw Failure::format("Unsupported clipboard image format");
  const ImageSize size = ImageDecoder::headerSize(bytes, *format);
  if (size.width > kMaxClipboardImageSide || size.height > kMaxClipboardImageSide ||
      static_cast<std::int64_t>(size.width) * size.height > kMaxClipboardImagePixels) {
    throw Failure::format("Clipboard image dimensions exceed limit");
  }
  return *format;
}

// Checks and test-decodes the picture; `base64`, when given, is its text and is taken over.
JournalImage checkedImage(std::span<const std::uint8_t> bytes, std::string* base64) {
  const ImageFormat format = describe(bytes);
  ImageDecoder::testDecode(bytes, format, 128);
  const std::string name = "clipboard." + std::string(ImageDecoder::extension(format));
  return JournalImage{.hash = attachmentHash(bytes),
                      .name = name,
                      .size = static_cast<std::int64_t>(bytes.size()),
                      .mime = attachmentMime(name),
                      .base64 = base64 ? std::move(*base64) : base64Encode(bytes)};
}

}  // namespace

JournalImage clipboardImage(std::span<const std::uint8_t> bytes) {
  return checkedImage(bytes, nullptr);
}

JournalImage clipboardImage(std::span<const std::uint8_t> bytes, std::string base64) {
  return checkedImage(bytes, &base64);
}

Bytes clipboardPng(std::span<const std::uint8_t> bytes) {
  const ImageFormat format = describe(bytes);
  const auto pixbuf = ImageDecoder::decode(bytes, format, 0, 0);
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  const bool saved =
      gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, "png", &error, nullptr);
  ErrorPtr ownedError(error);
  CharPtr ownedBuffer(buffer);
  if (!saved || !buffer || length == 0 || length > kMaxAttachmentBytes) {
    throw Failure::format("Clipboard PNG exceeds attachment limit");
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(buffer);
  return Bytes(data, data + length);
}

}  // namespace pelmora
