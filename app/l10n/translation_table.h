// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace pelmora {

// One translated text: the English key and its text in the catalogue's language.
struct TranslationRow {
  std::string_view key;
  std::string_view text;
};

// A text that changes with a count: the English singular (the key) and the English plural.
struct PluralKey {
  std::string_view singular;
  std::string_view plural;
};

// The translation of a text that changes with a count: its English singular (the key) and one
// form per plural form of the catalogue's language, in the order of its Plural-Forms rule.
struct PluralRow {
  std::string_view key;
  std::span<const std::string_view> forms;
};

// The static tables generated at build time from the catalogues under po/. Everything returned
// refers to constant data that lives for the whole process; any thread may call these.

// Every key of the template catalogue that has no plural, sorted by UTF-8 bytes.
std::span<const std::string_view> translationKeys();

// Every key of the template catalogue that has a plural, sorted by singular (UTF-8 bytes).
std::span<const PluralKey> pluralKeys();

// The codes that have a catalogue (every application language except "en"), sorted.
std::span<const std::string_view> translatedLanguageCodes();

// The rows of one language, sorted by key (UTF-8 bytes) for binary search; untranslated keys are
// absent. Empty for "en" and for any code without a catalogue.
std::span<const TranslationRow> translationRows(std::string_view languageCode);

// The same for the texts with a plural.
std::span<const PluralRow> pluralRows(std::string_view languageCode);

// How many plural forms the language has, and which of them (0 to that number − 1) a count
// takes, by the Plural-Forms rule of its catalogue; English's rule (one, other) for "en" and any
// code without a catalogue.
std::size_t pluralFormCount(std::string_view languageCode);
std::size_t pluralForm(std::string_view languageCode, std::size_t count);

}  // namespace pelmora
