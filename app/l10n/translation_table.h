// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

namespace pelmora {

// One translated text: the English key and its text in the catalogue's language.
struct TranslationRow {
  std::string_view key;
  std::string_view text;
};

// The static tables generated at build time from the catalogues under po/. Everything returned
// refers to constant data that lives for the whole process; any thread may call these.

// Every key of the template catalogue, sorted by UTF-8 bytes.
std::span<const std::string_view> translationKeys();

// The codes that have a catalogue (every application language except "en"), sorted.
std::span<const std::string_view> translatedLanguageCodes();

// The rows of one language, sorted by key (UTF-8 bytes) for binary search; untranslated keys are
// absent. Empty for "en" and for any code without a catalogue.
std::span<const TranslationRow> translationRows(std::string_view languageCode);

}  // namespace pelmora
