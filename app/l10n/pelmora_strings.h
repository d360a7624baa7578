// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/l10n/app_text.h"

namespace pelmora {

// The translation entry points the screens use, free of any toolkit. `language` is either one
// of the 15 interface language codes (the fast path) or any locale name or tag, which is mapped
// with appLanguageCode. Keys follow the rules of app_text.h: the English text as a string
// literal in the call. All functions are pure and may be called from any thread.
class PelmoraStrings {
 public:
  // The translated text with its placeholders filled; the English text when there is no
  // translation.
  static std::string t(std::string_view language, std::string_view text,
                       const TextValues& values = {});

  // The form of a text with a count that `count` takes in the language, with its placeholders
  // filled; "{count}" is `count` unless `values` names it. `singular` and `plural` are the
  // English forms, both string literals in the call.
  static std::string tn(std::string_view language, std::string_view singular,
                        std::string_view plural, std::size_t count, const TextValues& values = {});

  // The translated label of a section ("task" → "Tasks"); "diary" and "journal" are both
  // "Diary", and any unknown section is labelled as notes.
  static std::string sectionLabel(std::string_view language, std::string_view section);

  // The symbolic icon of a section, a name from the standard freedesktop/Adwaita icon theme.
  static std::string_view sectionIconName(std::string_view section);

  // The website path of a page in the window's language: "/" + language code + "/" + path.
  static std::string websitePath(std::string_view language, std::string_view path);

 private:
  static std::string _languageCode(std::string_view language);
};

}  // namespace pelmora
