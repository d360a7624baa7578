// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <pango/pango.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "app/services/graphics_handles.h"

namespace pelmora {

// The six fonts of the PDF export, from the application's assets only: "NotoSans-Regular" and
// "NotoSans-Bold" from "fonts/", and the faces "NotoSansJP-Regular", "NotoSansKR-Regular",
// "NotoSansSC-Regular" and "NotoSansTC-Regular" of the one CJK collection in "pdf_fonts/". They
// live in a fontconfig configuration of their own that accepts exactly these faces, so no font
// installed on the system can take part in an export.
//
// Construction reads the font files and throws Failure::fileSystem("Missing font", path) when a
// file or one of its faces is absent. The set and its font map belong to the thread that made
// them (a PDF worker); they are never shared.
class PdfFontSet {
 public:
  explicit PdfFontSet(const std::filesystem::path& assetsDir);

  PdfFontSet(const PdfFontSet&) = delete;
  PdfFontSet& operator=(const PdfFontSet&) = delete;
  PdfFontSet(PdfFontSet&&) = default;

  // A PangoCairo font map over these fonts only; owned by the set.
  PangoFontMap* fontMap() const { return _fontMap.get(); }

  // The Pango family list: the regular family, then the CJK fallbacks starting with the one of
  // the interface language ("ja" JP, "ko" KR, "zh-Hant" TC, any other SC) followed by the others
  // in the order JP, KR, SC, TC.
  static std::string families(std::string_view language);

 private:
  ObjectPtr<PangoFontMap> _fontMap;
};

}  // namespace pelmora
