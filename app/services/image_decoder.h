// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "toolkit/glib_handles.h"

namespace pelmora {

enum class ImageFormat { Png, Jpeg, Gif, Webp };

struct ImageSize {
  int width = 0;
  int height = 0;
};

// Decodes the four picture formats the notebook takes in (PNG, JPEG, GIF, WebP) with gdk-pixbuf,
// and JPEG headers and test decodes with libjpeg itself. Only the loader of the format recognised
// by the leading bytes ever sees the bytes, so input that merely claims to be a picture never
// reaches the other loaders gdk-pixbuf has installed. Every failure of the decoder is
// Failure::format("Invalid image"); the decoder's resources are released on every path. Stateless;
// safe on any thread.
class ImageDecoder {
 public:
  // The format named by the leading bytes, or none.
  static std::optional<ImageFormat> detectFormat(std::span<const std::uint8_t> bytes);
  // "png", "jpg", "gif" or "webp".
  static std::string_view extension(ImageFormat format);

  // The picture's size from its header, feeding the decoder only until the size is known, so
  // that no pixel is decoded. PNG, GIF and WebP headers are read first from the bytes
  // themselves, and a size of more than 33,554,432 pixels is returned without any loader, whose
  // first step would be to allocate the whole picture.
  static ImageSize headerSize(std::span<const std::uint8_t> bytes, ImageFormat format);

  // The first frame, scaled down (aspect kept, never enlarged) to fit within maxWidth ×
  // maxHeight; a limit of 0 leaves that side unbounded. Decoders that can scale while decoding
  // (JPEG) never build the full-size picture.
  static ObjectPtr<GdkPixbuf> decode(std::span<const std::uint8_t> bytes, ImageFormat format,
                                     int maxWidth, int maxHeight);

  // Decodes the whole first frame at a width of about `width` pixels (never enlarged) and
  // discards it, to prove that the picture decodes. JPEG goes straight to libjpeg at the
  // coarsest DCT scale that still gives at least that width, with its fast settings: every
  // coefficient is still entropy-decoded, so a damaged stream fails as it would at full size.
  static void testDecode(std::span<const std::uint8_t> bytes, ImageFormat format, int width);
};

}  // namespace pelmora
