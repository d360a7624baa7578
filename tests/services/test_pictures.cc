// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/services/test_pictures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>
#include <string_view>

#include "toolkit/glib_handles.h"

namespace pelmora::testing {
namespace {

void putBigEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xff);
}

void putChunk(Bytes& out, std::string_view type, const Bytes& data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeStart = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
  putBigEndian(out, static_cast<std::uint32_t>(crc));
}

using PixbufPtr = ObjectPtr<GdkPixbuf>;

Bytes encode(GdkPixbuf* pixbuf, const char* type) {
  gchar* buffer = nullptr;
  gsize length = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, type, nullptr, nullptr)) {
    throw std::runtime_error("encoder failed");
  }
  Bytes out(reinterpret_cast<std::uint8_t*>(buffer),
            reinterpret_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return out;
}

}  // namespace

Bytes encodedPicture(const char* type, int width, int height, std::uint32_t rgb) {
  PixbufPtr pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), (rgb << 8) | 0xff);
  return encode(pixbuf.get(), type);
}

Bytes noisyPicture(const char* type, int width, int height) {
  PixbufPtr pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  std::uint32_t state = 2463534242u;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      pixels[y * stride + x] = static_cast<guint8>(state);
    }
  }
  return encode(pixbuf.get(), type);
}

Bytes bilevelPng(int width, int height) {
  Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
  Bytes header;
  putBigEndian(header, static_cast<std::uint32_t>(width));
  putBigEndian(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(),
                {1, 0, 0, 0, 0});  // 1 bit, greyscale, deflate, no filter, no interlace
  putChunk(png, "IHDR", header);
  const std::size_t rowBytes = 1 + (static_cast<std::size_t>(width) + 7) / 8;
  const Bytes raw(rowBytes * static_cast<std::size_t>(height), 0);
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});
  return png;
}

Bytes tinyGif() {
  return {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff,
          0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
          0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
}

Bytes paddedPng(const Bytes& png, std::size_t size) {
  constexpr std::size_t kEnd = 12;  // the IEND chunk
  const std::size_t padding = size - png.size() - 12;
  Bytes out(png.begin(), png.end() - kEnd);
  putChunk(out, "prVt", Bytes(padding, 0));
  out.insert(out.end(), png.end() - kEnd, png.end());
  return out;
}

}  // namespace pelmora::testing
