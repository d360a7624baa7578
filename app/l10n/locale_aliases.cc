// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/locale_aliases.h"

#include <string_view>

namespace pelmora {
namespace {

struct LanguageAlias {
  std::string_view from;
  std::string_view language;
  std::string_view script;
};

// Retired codes, and the three-letter (ISO 639-2/T and /B) codes of the languages this
// application or its aliases name.
constexpr LanguageAlias kLanguageAliases[] = {
    {"iw", "he", ""},  {"in", "id", ""},  {"ji", "yi", ""},  {"jw", "jv", ""},
    {"mo", "ro", ""},  {"no", "nb", ""},  {"tl", "fil", ""}, {"sh", "sr", "Latn"},
    {"cmn", "zh", ""}, {"zho", "zh", ""}, {"chi", "zh", ""}, {"deu", "de", ""},
    {"ger", "de", ""}, {"eng", "en", ""}, {"dan", "da", ""}, {"spa", "es", ""},
    {"fra", "fr", ""}, {"fre", "fr", ""}, {"ita", "it", ""}, {"jpn", "ja", ""},
    {"kor", "ko", ""}, {"nob", "nb", ""}, {"nor", "nb", ""}, {"nld", "nl", ""},
    {"dut", "nl", ""}, {"pol", "pl", ""}, {"por", "pt", ""}, {"swe", "sv", ""},
    {"heb", "he", ""}, {"ind", "id", ""}, {"ron", "ro", ""}, {"rum", "ro", ""},
};

struct RegionAlias {
  std::string_view from;
  std::string_view to;
};

// Retired two-letter regions (a split region maps to its first successor, as the alias data
// does when nothing better is known), and the numeric codes of the regions where the
// application's languages are spoken.
constexpr RegionAlias kRegionAliases[] = {
    {"BU", "MM"},  {"CS", "RS"},  {"DD", "DE"},  {"FX", "FR"},  {"TP", "TL"},  {"YD", "YE"},
    {"YU", "RS"},  {"ZR", "CD"},  {"SU", "RU"},  {"AN", "CW"},  {"156", "CN"}, {"158", "TW"},
    {"344", "HK"}, {"446", "MO"}, {"702", "SG"}, {"276", "DE"}, {"040", "AT"}, {"756", "CH"},
    {"208", "DK"}, {"724", "ES"}, {"250", "FR"}, {"380", "IT"}, {"392", "JP"}, {"410", "KR"},
    {"578", "NO"}, {"528", "NL"}, {"056", "BE"}, {"616", "PL"}, {"076", "BR"}, {"620", "PT"},
    {"752", "SE"}, {"840", "US"}, {"826", "GB"}, {"124", "CA"}, {"036", "AU"},
};

}  // namespace

Locale canonicalLocale(const Locale& locale) {
  Locale out = locale;
  for (const LanguageAlias& alias : kLanguageAliases) {
    if (out.language != alias.from) continue;
    out.language = alias.language;
    if (out.script.empty()) out.script = alias.script;
    break;
  }
  for (const RegionAlias& alias : kRegionAliases) {
    if (out.region != alias.from) continue;
    out.region = alias.to;
    break;
  }
  return out;
}

}  // namespace pelmora
