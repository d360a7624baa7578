// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/services/pdf_content.h"
#include "app/services/pdf_font_set.h"
#include "toolkit/value.h"

namespace pelmora {

// Lays out and draws a flow of PdfBlocks on A4 portrait pages with PangoCairo and cairo's PDF
// surface: 36-point margins, body 11 pt, headings 20 pt bold, 4 pt below each paragraph, 6 pt per
// Space, pictures fitted (never enlarged) into 480 × 280 pt and centred with 12 pt above and
// below, and the footer "pelmora · n / N" at 9 pt on every page. Paragraphs that do not fit
// continue on the next page line by line. Fonts are embedded as subsets of the glyphs used.
//
// render() throws Failure::format("Invalid image") for a picture that does not decode and
// Failure::format("PDF rendering failed") when cairo fails. Uses the font set's font map, so it
// runs on the thread that owns the set.
class PdfRenderer {
 public:
  PdfRenderer(const PdfFontSet& fonts, std::string language)
      : _fonts(fonts), _language(std::move(language)) {}

  // The PDF bytes; `title` goes into the document's metadata.
  Bytes render(const std::vector<PdfBlock>& blocks, const std::string& title) const;

 private:
  const PdfFontSet& _fonts;
  std::string _language;
};

}  // namespace pelmora
