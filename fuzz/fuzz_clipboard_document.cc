// SPDX-License-Identifier: GPL-3.0-or-later
// Reading untrusted clipboard HTML. Every input either fails with a Failure or gives a document
// that, written again, reads back to the same blocks and pictures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/services/clipboard_document.h"
#include "toolkit/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  std::optional<pelmora::ClipboardDocument> document;
  try {
    document = pelmora::parseClipboardDocument(html);
  } catch (const pelmora::Failure&) {
    return 0;
  }
  if (!document) return 0;
  pelmora::ValueMap blobs;
  for (const auto& image : document->images) blobs.set(image.hash, image.base64);
  const auto again =
      pelmora::parseClipboardDocument(pelmora::documentHtml(document->blocks, blobs));
  if (!again || !(again->blocks == document->blocks) || again->images != document->images) {
    std::abort();
  }
  return 0;
}
