// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "app/services/pdf_labels.h"
#include "toolkit/value.h"

namespace pelmora {

// One step of a PDF document's flow, in reading order.
struct PdfBlock {
  enum class Kind { Heading, Paragraph, Space, Picture };
  Kind kind = Kind::Paragraph;
  std::string text;  // Heading and Paragraph: at most 500 code points, no line feed
  Bytes picture;     // Picture: the attachment's bytes, checked against its hash

  friend bool operator==(const PdfBlock&, const PdfBlock&) = default;
};

// Everything an entry's PDF shows, in order: title, category, trip and due facts, completion,
// servings and ingredients, the body (document blocks with their pictures, or the plain body),
// shopping items, the trip or journal rows sorted by date with their pictures, then the
// attachments that no row shows (pictures not yet shown, and every such name). Texts are split
// at line feeds (an empty line becomes a Space) and into pieces of at most 500 code points,
// preferring to end a piece after a space in its second half. `blobs` maps hash → base64.
// Throws Failure::format("Missing image") for a picture without content and the failures of
// checkedAttachment. Pure function; any thread.
std::vector<PdfBlock> pdfContent(const ValueMap& data, const ValueMap& blobs,
                                 const PdfLabels& labels);

}  // namespace pelmora
