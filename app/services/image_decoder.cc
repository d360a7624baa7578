// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/image_decoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// libjpeg's header needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "toolkit/failure.h"

namespace pelmora {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {137, 80, 78, 71, 13, 10, 26, 10};

// The most pixels any caller accepts (the clipboard's and the PDF export's limit); a larger
// declared size is returned from the header alone, without a loader.
constexpr std::int64_t kMaxHeaderCheckPixels = 33'554'432;

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix,
                std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<long>(at));
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  return startsWith(bytes, {reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size()},
                    at);
}

const char* loaderType(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "png";
    case ImageFormat::Jpeg:
      return "jpeg";
    case ImageFormat::Gif:
      return "gif";
    case ImageFormat::Webp:
      return "webp";
  }
  return "";
}

Failure invalidImage() {
  return Failure::format("Invalid image");
}

ObjectPtr<GdkPixbufLoader> newLoader(ImageFormat format) {
  GError* error = nullptr;
  ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(loaderType(format), &error));
  ErrorPtr owned(error);
  if (!loader) throw invalidImage();
  return loader;
}

// Closes a loader whose work is abandoned; the error an unfinished picture reports is expected.
void abandon(GdkPixbufLoader* loader) {
  GError* error = nullptr;
  gdk_pixbuf_loader_close(loader, &error);
  ErrorPtr owned(error);
}

bool write(GdkPixbufLoader* loader, std::span<const std::uint8_t> bytes) {
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  ErrorPtr owned(error);
  return ok;
}

struct SizeRequest {
  ImageSize original;
  bool known = false;
  int maxWidth = 0;
  int maxHeight = 0;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* request = static_cast<SizeRequest*>(data);
  request->original = {width, height};
  request->known = true;
  double scale = 1.0;
  if (request->maxWidth > 0 && width > request->maxWidth) {
    scale = std::min(scale, static_cast<double>(request->maxWidth) / width);
  }
  if (request->maxHeight > 0 && height > request->maxHeight) {
    scale = std::min(scale, static_cast<double>(request->maxHeight) / height);
  }
  if (scale < 1.0) {
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                               std::max(1, static_cast<int>(std::lround(height * scale))));
  }
}

// libjpeg reports a fatal error by calling error_exit, which must not return; it jumps back to
// the frame that started the work.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void leaveJpeg(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings (such as a stream that ends early, which the platform loader also accepts) are
// counted by libjpeg; nothing is printed.
void quietJpeg(j_common_ptr) {}

void prepareJpeg(jpeg_decompress_struct* info, JpegErrors* errors) {
  info->err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = leaveJpeg;
  errors->manager.output_message = quietJpeg;
}

// The JPEG's size from its header alone; false when libjpeg gives up. Unlike gdk-pixbuf's
// loader, which sets up a cleared full-size picture as soon as it knows the size, nothing is
// allocated for the pixels. Holds nothing that needs a destructor, for the same reason as below.
bool readJpegSize(jpeg_decompress_struct* info, JpegErrors* errors,
                  std::span<const std::uint8_t> bytes, ImageSize* size) {
  prepareJpeg(info, errors);
  if (setjmp(errors->jump)) {
    jpeg_destroy_decompress(info);
    return false;
  }
  jpeg_create_decompress(info);
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);
  size->width = static_cast<int>(std::min<JDIMENSION>(info->image_width, INT_MAX));
  size->height = static_cast<int>(std::min<JDIMENSION>(info->image_height, INT_MAX));
  jpeg_destroy_decompress(info);
  return true;
}

// Entropy-decodes every scan line of the JPEG at the coarsest DCT scale whose width is still
// at least `width`, without colour conversion. False when libjpeg gives up. A failure leaves this
// frame by longjmp, so it holds nothing that needs a destructor: the row buffer comes from
// libjpeg's own pool and goes with jpeg_destroy_decompress.
bool decodeJpegScaled(jpeg_decompress_struct* info, JpegErrors* errors,
                      std::span<const std::uint8_t> bytes, int width) {
  prepareJpeg(info, errors);
  if (setjmp(errors->jump)) {
    jpeg_destroy_decompress(info);
    return false;
  }
  jpeg_create_decompress(info);
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);
  info->out_color_space = info->jpeg_color_space;
  info->dct_method = JDCT_IFAST;
  info->do_fancy_upsampling = FALSE;
  info->do_block_smoothing = FALSE;
  info->scale_num = 1;
  info->scale_denom = 1;
  for (unsigned denom = 8; denom > 1; denom /= 2) {
    if (info->image_width / denom >= static_cast<JDIMENSION>(width)) {
      info->scale_denom = denom;
      break;
    }
  }
  jpeg_start_decompress(info);
  const JDIMENSION stride = info->output_width * static_cast<JDIMENSION>(info->output_components);
  JSAMPARRAY rows =
      (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, stride,
                                 static_cast<JDIMENSION>(info->rec_outbuf_height));
  while (info->output_scanline < info->output_height) {
    jpeg_read_scanlines(info, rows, static_cast<JDIMENSION>(info->rec_outbuf_height));
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  return true;
}

}  // namespace

std::optional<ImageFormat> ImageDecoder::detectFormat(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 3> kJpeg = {255, 216, 255};
  if (startsWith(bytes, kPngSignature)) return ImageFormat::Png;
  if (startsWith(bytes, kJpeg)) return ImageFormat::Jpeg;
  if (startsWith(bytes, "GIF8")) return ImageFormat::Gif;
  if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) return ImageFormat::Webp;
  return std::nullopt;
}

std::string_view ImageDecoder::extension(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "png";
    case ImageFormat::Jpeg:
      return "jpg";
    case ImageFormat::Gif:
      return "gif";
    case ImageFormat::Webp:
      return "webp";
  }
  return "";
}

namespace {

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

std::uint32_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

ImageSize checkedSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) throw invalidImage();
  return {static_cast<int>(width), static_cast<int>(height)};
}

// The size a PNG, GIF or WebP header declares, read from the bytes themselves: gdk-pixbuf's
// loaders allocate the whole picture as soon as they know its size, before a caller could
// refuse it, so a few hundred kilobytes could cost gigabytes.
ImageSize declaredSize(std::span<const std::uint8_t> bytes, ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      // The signature, then the IHDR chunk first: length, type, width and height.
      if (bytes.size() < 24 || !startsWith(bytes, "IHDR", 12)) throw invalidImage();
      return checkedSize(bigEndian32(bytes, 16), bigEndian32(bytes, 20));
    case ImageFormat::Gif:
      // The logical screen, which every frame is drawn into.
      if (bytes.size() < 10) throw invalidImage();
      return checkedSize(littleEndian(bytes, 6, 2), littleEndian(bytes, 8, 2));
    case ImageFormat::Webp:
      if (bytes.size() >= 30 && startsWith(bytes, "VP8 ", 12)) {
        // A key frame: its tag, the start code, then 14-bit width and height.
        if (bytes[23] != 0x9d || bytes[24] != 0x01 || bytes[25] != 0x2a) throw invalidImage();
        return checkedSize(littleEndian(bytes, 26, 2) & 0x3fff,
                           littleEndian(bytes, 28, 2) & 0x3fff);
      }
      if (bytes.size() >= 25 && startsWith(bytes, "VP8L", 12)) {
        if (bytes[20] != 0x2f) throw invalidImage();
        const std::uint32_t bits = littleEndian(bytes, 21, 4);
        return checkedSize((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
      }
      if (bytes.size() >= 30 && startsWith(bytes, "VP8X", 12)) {
        return checkedSize(std::uint64_t{littleEndian(bytes, 24, 3)} + 1,
                           std::uint64_t{littleEndian(bytes, 27, 3)} + 1);
      }
      throw invalidImage();
    case ImageFormat::Jpeg:
      break;
  }
  throw invalidImage();
}

}  // namespace

ImageSize ImageDecoder::headerSize(std::span<const std::uint8_t> bytes, ImageFormat format) {
  if (format != ImageFormat::Jpeg) {
    // The loader must agree, so that a header it would reject is not taken for a picture; it
    // sees the bytes only once the declared size is known to be small enough for the caller's
    // limit. A loader that reads the header allocates only what that size needs.
    const ImageSize declared = declaredSize(bytes, format);
    if (static_cast<std::int64_t>(declared.width) * declared.height > kMaxHeaderCheckPixels) {
      return declared;
    }
  }
  if (format == ImageFormat::Jpeg) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    ImageSize size;
    if (!readJpegSize(&info, &errors, bytes, &size) || size.width <= 0 || size.height <= 0) {
      throw invalidImage();
    }
    return size;
  }
  // Small steps: the loaders announce the size as soon as the header is in, and decode pixels
  // only from what they have been given.
  constexpr std::size_t kStep = 512;
  auto loader = newLoader(format);
  SizeRequest request;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &request);
  std::size_t offset = 0;
  while (!request.known && offset < bytes.size()) {
    const std::size_t n = std::min(kStep, bytes.size() - offset);
    if (!write(loader.get(), bytes.subspan(offset, n))) break;
    offset += n;
  }
  if (!request.known) {
    // Some loaders announce the size only when the input ends.
    GError* error = nullptr;
    gdk_pixbuf_loader_close(loader.get(), &error);
    ErrorPtr owned(error);
    if (!request.known) throw invalidImage();
    return request.original;
  }
  abandon(loader.get());
  if (request.original.width <= 0 || request.original.height <= 0) throw invalidImage();
  return request.original;
}

ObjectPtr<GdkPixbuf> ImageDecoder::decode(std::span<const std::uint8_t> bytes, ImageFormat format,
                                          int maxWidth, int maxHeight) {
  auto loader = newLoader(format);
  SizeRequest request;
  request.maxWidth = maxWidth;
  request.maxHeight = maxHeight;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &request);
  if (!write(loader.get(), bytes)) {
    abandon(loader.get());
    throw invalidImage();
  }
  GError* error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  ErrorPtr owned(error);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!closed || !pixbuf) throw invalidImage();
  return ObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pixbuf)));
}

void ImageDecoder::testDecode(std::span<const std::uint8_t> bytes, ImageFormat format, int width) {
  if (format != ImageFormat::Jpeg) {
    decode(bytes, format, width, 0);
    return;
  }
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  if (!decodeJpegScaled(&info, &errors, bytes, width)) throw invalidImage();
}

}  // namespace pelmora
