// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/journal_image.h"
#include "toolkit/value.h"

namespace pelmora {

// A document read from the clipboard: normalised blocks and the pictures its image blocks refer
// to, in document order. A plain value.
struct ClipboardDocument {
  ValueList blocks;
  std::vector<JournalImage> images;
};

inline constexpr std::size_t kMaxClipboardDocumentBlocks = 1000;
inline constexpr std::size_t kMaxClipboardDocumentSize = 33'554'432;

// The document's HTML form: one element whose children are a span per text block and an img
// with a data URL per image block, with nothing between them. Image contents come from `blobs`
// (hash → base64). Throws format Failures: "Document too large" (more than 1,000 blocks, or the
// text over 33,554,432 UTF-16 code units or UTF-8 bytes, checked after every block), "Missing
// image", the failures of checkedAttachment and of clipboardImage. Decodes pictures: meant for
// a worker thread.
std::string documentHtml(const ValueList& blocks, const ValueMap& blobs);

// The document in HTML that documentHtml wrote, or none for HTML without the marker (another
// program's). Nothing outside the text is ever loaded and no entity is expanded. Throws format
// Failures: "Document too large", "Invalid document" (a DOCTYPE or ENTITY declaration, markup
// that does not parse, or any node that documentHtml does not write), "Invalid image" (a bad
// data URL), and those of base64 decoding and clipboardImage. Meant for a worker thread.
std::optional<ClipboardDocument> parseClipboardDocument(std::string_view html);

}  // namespace pelmora
