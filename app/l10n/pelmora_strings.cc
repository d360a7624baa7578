// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/pelmora_strings.h"

#include <array>

#include "app/l10n/app_language.h"

namespace pelmora {
namespace {

struct SectionLook {
  std::string_view section;
  std::string_view label;
  std::string_view icon;
};

constexpr std::array<SectionLook, 10> kSectionLooks = {{
    {"task", textKey("Tasks"), "checkbox-checked-symbolic"},
    {"idea", textKey("Ideas"), "emoji-objects-symbolic"},
    {"snippet", textKey("Snippets"), "utilities-terminal-symbolic"},
    {"shopping", textKey("Shopping lists"), "view-list-bullet-symbolic"},
    {"recipe", textKey("Recipes"), "emoji-food-symbolic"},
    {"homework", textKey("Homework"), "applications-science-symbolic"},
    {"packing", textKey("Packing lists"), "package-x-generic-symbolic"},
    {"travel", textKey("Trips"), "emoji-travel-symbolic"},
    {"journal", textKey("Diary"), "accessories-dictionary-symbolic"},
    {"diary", textKey("Diary"), "changes-prevent-symbolic"},
}};

constexpr SectionLook kNoteLook = {"note", textKey("Notes"), "format-justify-left-symbolic"};

const SectionLook& lookOf(std::string_view section) {
  for (const SectionLook& look : kSectionLooks) {
    if (look.section == section) return look;
  }
  return kNoteLook;
}

}  // namespace

std::string PelmoraStrings::_languageCode(std::string_view language) {
  if (isSupportedAppLanguage(language)) return std::string(language);
  return appLanguageCode(Locale::parse(language));
}

std::string PelmoraStrings::t(std::string_view language, std::string_view text,
                              const TextValues& values) {
  return fillPlaceholders(translatedText(_languageCode(language), text), values);
}

std::string PelmoraStrings::tn(std::string_view language, std::string_view singular,
                               std::string_view plural, std::size_t count,
                               const TextValues& values) {
  TextValues filled = values;
  filled.try_emplace("count", std::to_string(count));
  return fillPlaceholders(translatedPlural(_languageCode(language), singular, plural, count),
                          filled);
}

std::string PelmoraStrings::sectionLabel(std::string_view language, std::string_view section) {
  return std::string(translatedText(_languageCode(language), lookOf(section).label));
}

std::string_view PelmoraStrings::sectionIconName(std::string_view section) {
  return lookOf(section).icon;
}

std::string PelmoraStrings::websitePath(std::string_view language, std::string_view path) {
  std::string out = "/";
  out += _languageCode(language);
  out += '/';
  out += path;
  return out;
}

}  // namespace pelmora
