// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/services/journal_image.h"
#include "toolkit/value.h"

namespace pelmora {

// The checks every picture passes on its way into and out of the clipboard. The byte count is
// checked before any decoding and the header (width, height, pixel count) before any pixel is
// decoded. Failures are format Failures: "Clipboard image exceeds attachment limit" (0 bytes or
// more than 8 MiB), "Unsupported clipboard image format" (not PNG, JPEG, GIF or WebP by its
// leading bytes), "Clipboard image dimensions exceed limit", "Invalid image" (the decoder
// refused it), and for clipboardPng "Clipboard PNG exceeds attachment limit". These functions
// decode pictures and are meant for a worker thread; they share nothing.

inline constexpr int kMaxClipboardImageSide = 8192;
inline constexpr std::int64_t kMaxClipboardImagePixels = 33'554'432;

// The picture as an attachment named "clipboard.<extension>" with its content as base64. Its
// first frame is test-decoded at a width of at most 128 pixels.
JournalImage clipboardImage(std::span<const std::uint8_t> bytes);
// The same for bytes whose strict base64 text is already at hand (it is taken over unchecked).
JournalImage clipboardImage(std::span<const std::uint8_t> bytes, std::string base64);

// The picture's first frame at full size, encoded as PNG.
Bytes clipboardPng(std::span<const std::uint8_t> bytes);

}  // namespace pelmora
