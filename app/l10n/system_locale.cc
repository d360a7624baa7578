// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/system_locale.h"

#include <cstdlib>

#include "app/l10n/app_language.h"

namespace pelmora {

std::optional<std::string> processEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<Locale> systemLocales(const EnvironmentLookup& environment) {
  for (const std::string_view name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = environment(name);
    if (!value || value->empty()) continue;
    std::vector<Locale> locales;
    std::string_view rest = *value;
    while (true) {
      const auto colon = rest.find(':');
      const std::string_view item = rest.substr(0, colon);
      if (!item.empty()) locales.push_back(Locale::parse(item));
      if (colon == std::string_view::npos) break;
      rest = rest.substr(colon + 1);
    }
    if (!locales.empty()) return locales;
  }
  return {Locale{}};
}

std::string systemAppLanguageCode(const EnvironmentLookup& environment) {
  for (const Locale& locale : systemLocales(environment)) {
    if (std::optional<std::string> code = matchAppLanguage(locale)) return *code;
  }
  return std::string(kFallbackLanguageCode);
}

}  // namespace pelmora
