// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/l10n/locale.h"

namespace pelmora {

// One interface language: its code and its name written in that language.
struct AppLanguage {
  std::string_view code;
  std::string_view name;
};

// The interface languages in the order the settings list them. "de" is the language of a fresh
// notebook; "en" is the fallback and the language of the keys.
inline constexpr std::array<AppLanguage, 15> kAppLanguages = {{
    {"de", "Deutsch"},
    {"en", "English"},
    {"da", "Dansk"},
    {"es", "Español"},
    {"fr", "Français"},
    {"it", "Italiano"},
    {"ja", "日本語"},
    {"ko", "한국어"},
    {"nb", "Norsk bokmål"},
    {"nl", "Nederlands"},
    {"pl", "Polski"},
    {"pt-BR", "Português (Brasil)"},
    {"sv", "Svenska"},
    {"zh-Hans", "简体中文"},
    {"zh-Hant", "繁體中文"},
}};

inline constexpr std::string_view kFallbackLanguageCode = "en";

// The functions below are pure and may be called from any thread.

// True exactly for the 15 codes above (case-sensitive).
bool isSupportedAppLanguage(std::string_view value);

// The interface language for a locale, or none when the locale's language is not one of ours.
// The full tag is tried first; then the language with deprecated subtags replaced; Chinese is
// told apart by script, and without a script by region (TW, HK and MO write Traditional
// Chinese); any Portuguese gets the Brazilian texts.
std::optional<std::string> matchAppLanguage(const Locale& locale);

// matchAppLanguage, falling back to "en".
std::string appLanguageCode(const Locale& locale);

// The locale of a language code: the part before "-" is the language; a second part of four
// characters is the script, of two characters the region ("zh-Hant" → zh + Hant).
Locale appLocale(std::string_view code);

// appLocale of the 15 codes, in table order.
std::vector<Locale> supportedAppLocales();

}  // namespace pelmora
