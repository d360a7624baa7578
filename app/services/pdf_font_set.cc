// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/pdf_font_set.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <array>
#include <vector>

#include "toolkit/failure.h"

namespace pelmora {
namespace {

struct FontFace {
  std::string_view code;
  std::string_view family;
  std::string_view file;  // relative to the asset folder
  int index;              // face within the file
};

constexpr std::string_view kCjkCollection = "pdf_fonts/NotoSansCJK-Regular.ttc";

// NotoSansJP-Regular, -KR-, -SC- and -TC- are the first four faces of the collection.
constexpr std::array<FontFace, 6> kFaces = {{
    {"Regular", "Noto Sans", "fonts/NotoSans-Regular.ttf", 0},
    {"Bold", "Noto Sans", "fonts/NotoSans-Bold.ttf", 0},
    {"JP", "Noto Sans CJK JP", kCjkCollection, 0},
    {"KR", "Noto Sans CJK KR", kCjkCollection, 1},
    {"SC", "Noto Sans CJK SC", kCjkCollection, 2},
    {"TC", "Noto Sans CJK TC", kCjkCollection, 3},
}};

std::string xmlEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A configuration without font directories, substitution rules or caches, which takes from the
// files added to it only the faces listed.
std::string configurationText(const std::vector<std::string>& paths) {
  std::string xml = "<?xml version=\"1.0\"?><fontconfig><selectfont><acceptfont>";
  for (std::size_t i = 0; i < kFaces.size(); ++i) {
    xml += "<pattern><patelt name=\"file\"><string>" + xmlEscaped(paths[i]) +
           "</string></patelt><patelt name=\"index\"><int>" + std::to_string(kFaces[i].index) +
           "</int></patelt></pattern>";
  }
  xml += "</acceptfont><rejectfont><pattern/></rejectfont></selectfont></fontconfig>";
  return xml;
}

}  // namespace

PdfFontSet::PdfFontSet(const std::filesystem::path& assetsDir) {
  const std::filesystem::path base = std::filesystem::absolute(assetsDir).lexically_normal();
  std::vector<std::string> paths;
  for (const FontFace& face : kFaces) paths.push_back((base / face.file).string());

  FcConfigPtr config(FcConfigCreate());
  if (!config) throw Failure::fileSystem("Missing font", base.string());
  const std::string xml = configurationText(paths);
  if (!FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(xml.c_str()),
                                      FcFalse) ||
      !FcConfigBuildFonts(config.get())) {
    throw Failure::fileSystem("Missing font", base.string());
  }
  for (std::size_t i = 0; i < kFaces.size(); ++i) {
    if (i > 0 && paths[i] == paths[i - 1]) continue;
    if (!FcConfigAppFontAddFile(config.get(), reinterpret_cast<const FcChar8*>(paths[i].c_str()))) {
      throw Failure::fileSystem("Missing font", paths[i]);
    }
  }
  // Every listed face must have been found, under the family the export asks for.
  const FcFontSet* fonts = FcConfigGetFonts(config.get(), FcSetApplication);
  for (std::size_t i = 0; i < kFaces.size(); ++i) {
    bool found = false;
    for (int f = 0; fonts && f < fonts->nfont && !found; ++f) {
      FcChar8* file = nullptr;
      FcChar8* family = nullptr;
      int index = -1;
      found = FcPatternGetString(fonts->fonts[f], FC_FILE, 0, &file) == FcResultMatch &&
              FcPatternGetInteger(fonts->fonts[f], FC_INDEX, 0, &index) == FcResultMatch &&
              FcPatternGetString(fonts->fonts[f], FC_FAMILY, 0, &family) == FcResultMatch &&
              paths[i] == reinterpret_cast<const char*>(file) && index == kFaces[i].index &&
              kFaces[i].family == reinterpret_cast<const char*>(family);
    }
    if (!found) throw Failure::fileSystem("Missing font", paths[i]);
  }

  _fontMap.reset(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
  if (!_fontMap) throw Failure::fileSystem("Missing font", base.string());
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(_fontMap.get()), config.get());
}

std::string PdfFontSet::families(std::string_view language) {
  std::string_view first = "SC";
  if (language == "ja") first = "JP";
  if (language == "ko") first = "KR";
  if (language == "zh-Hant") first = "TC";
  std::string list(kFaces[0].family);
  const auto add = [&](const FontFace& face) { (list += ",") += face.family; };
  for (const FontFace& face : kFaces) {
    if (face.code == first) add(face);
  }
  for (std::size_t i = 2; i < kFaces.size(); ++i) {
    if (kFaces[i].code != first) add(kFaces[i]);
  }
  return list;
}

}  // namespace pelmora
