// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/document/document_image_file.h"

#include <cerrno>
#include <fstream>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/services/image_decoder.h"
#include "toolkit/failure.h"

namespace pelmora {

JournalImage readDocumentImageFile(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(file, error);
  if (error) throw Failure::fileSystem("Cannot read file", file.string(), error.value());
  if (length > kMaxAttachmentBytes)
    throw Failure::format("Image selection exceeds attachment limits");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure::fileSystem("Cannot read file", file.string(), errno);
  Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(length));
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    if (bytes.size() + got > kMaxAttachmentBytes) {
      throw Failure::format("Image selection exceeds attachment limits");
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (bytes.size() != length) throw Failure::format("Incomplete image");
  const std::string name = file.filename().string();
  const std::string mime = attachmentMime(name);
  if (mime != "image/png" && mime != "image/jpeg" && mime != "image/gif" && mime != "image/webp") {
    throw Failure::format("Unsupported image");
  }
  const std::optional<ImageFormat> format = ImageDecoder::detectFormat(bytes);
  if (!format) throw Failure::format("Invalid image");
  ImageDecoder::testDecode(bytes, *format, 128);
  JournalImage image;
  image.hash = attachmentHash(bytes);
  image.name = name;
  image.size = static_cast<std::int64_t>(bytes.size());
  image.mime = mime;
  image.base64 = base64Encode(bytes);
  return image;
}

}  // namespace pelmora
