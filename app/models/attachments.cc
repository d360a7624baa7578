// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/attachments.h"

#include <algorithm>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/text_utils.h"
#include "toolkit/failure.h"

namespace pelmora {

ValueList attachmentRefs(const ValueMap& data) {
  const Value* refs = data.find("attachments");
  const ValueList* list = refs ? refs->ifList() : nullptr;
  if (!list) return {};
  ValueList out;
  for (const Value& ref : *list) {
    if (ref.isMap()) out.push_back(ref);
  }
  return out;
}

std::string attachmentHash(std::span<const std::uint8_t> bytes) {
  return sha256Hex(bytes);
}

std::string attachmentMime(std::string_view fileName) {
  const std::string lower = lowerCase(fileName);
  const std::size_t dot = lower.rfind('.');
  const std::string_view extension =
      dot == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(dot + 1);
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "png") return "image/png";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  if (extension == "pdf") return "application/pdf";
  if (extension == "txt" || extension == "md") return "text/plain";
  return "application/octet-stream";
}

Bytes checkedAttachment(std::string_view hash, std::string_view base64) {
  if (base64.size() > kMaxAttachmentBase64) throw Failure::format("Attachment exceeds 8 MiB");
  Bytes bytes = base64Decode(base64);
  if (bytes.size() > kMaxAttachmentBytes || sha256Hex(bytes) != hash) {
    throw Failure::format("Attachment checksum mismatch");
  }
  return bytes;
}

bool isSha256Hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace pelmora
