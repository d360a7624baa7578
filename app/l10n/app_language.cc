// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/app_language.h"

#include <algorithm>

#include "app/l10n/locale_aliases.h"

namespace pelmora {
namespace {

bool isTraditionalChineseRegion(std::string_view region) {
  return region == "TW" || region == "HK" || region == "MO";
}

}  // namespace

bool isSupportedAppLanguage(std::string_view value) {
  return std::any_of(kAppLanguages.begin(), kAppLanguages.end(),
                     [&](const AppLanguage& language) { return language.code == value; });
}

std::optional<std::string> matchAppLanguage(const Locale& locale) {
  if (std::string tag = locale.tag(); isSupportedAppLanguage(tag)) return tag;

  const Locale canonical = canonicalLocale(locale);
  if (canonical.language == "zh") {
    // An explicit script says what the reader reads; the region only stands in for it.
    if (canonical.script == "Hant") return "zh-Hant";
    if (canonical.script.empty() && isTraditionalChineseRegion(canonical.region)) {
      return "zh-Hant";
    }
    return "zh-Hans";
  }
  if (canonical.language == "pt") return "pt-BR";
  if (isSupportedAppLanguage(canonical.language)) return canonical.language;
  return std::nullopt;
}

std::string appLanguageCode(const Locale& locale) {
  return matchAppLanguage(locale).value_or(std::string(kFallbackLanguageCode));
}

Locale appLocale(std::string_view code) {
  Locale locale;
  const auto dash = code.find('-');
  locale.language = std::string(code.substr(0, dash));
  if (dash == std::string_view::npos) return locale;
  const std::string_view second = code.substr(dash + 1, code.find('-', dash + 1) - dash - 1);
  if (second.size() == 4) {
    locale.script = std::string(second);
  } else if (second.size() == 2) {
    locale.region = std::string(second);
  }
  return locale;
}

std::vector<Locale> supportedAppLocales() {
  std::vector<Locale> locales;
  locales.reserve(kAppLanguages.size());
  for (const AppLanguage& language : kAppLanguages) locales.push_back(appLocale(language.code));
  return locales;
}

}  // namespace pelmora
