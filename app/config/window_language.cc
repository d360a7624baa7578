// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/window_language.h"

#include "app/config/website.h"
#include "app/l10n/app_language.h"
#include "app/l10n/pelmora_strings.h"

namespace pelmora {

WindowLanguage::WindowLanguage(std::string code)
    : _code(isSupportedAppLanguage(code) ? std::move(code) : std::string(kFallbackLanguageCode)) {}

Locale WindowLanguage::locale() const {
  return appLocale(_code);
}

std::string WindowLanguage::tr(std::string_view text, const TextValues& values) const {
  return PelmoraStrings::t(_code, text, values);
}

std::string WindowLanguage::trn(std::string_view singular, std::string_view plural,
                                std::size_t count, const TextValues& values) const {
  return PelmoraStrings::tn(_code, singular, plural, count, values);
}

std::string WindowLanguage::sectionLabel(std::string_view section) const {
  return PelmoraStrings::sectionLabel(_code, section);
}

std::string WindowLanguage::websiteAddress(std::string_view page) const {
  return Website::address(_code, page);
}

}  // namespace pelmora
