// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/l10n/locale.h"

namespace pelmora {

// Values for the placeholders of a text: placeholder name → the text put in its place.
using TextValues = std::map<std::string, std::string, std::less<>>;

// How code names a user-visible text. The English text is the key, written as a string literal
// right in the call, so that a test can check every key against the catalogues:
//   PelmoraStrings::t(language, "Save")
//   PelmoraStrings::t(language, "{count} ingredients", {{"count", std::to_string(n)}})
//   tr("Save")                       (the window-level helper of the user interface)
// A text with a count names its English singular and plural, and the count picks the form by
// the plural rule of the window's language (gettext's msgid_plural and msgstr[n]):
//   PelmoraStrings::tn(language, "{count} line", "{count} lines", n)
//   trn("{count} line", "{count} lines", n)
// A text chosen at run time from a fixed set (section labels, phase labels, menu entries) is
// kept in a table whose literals are wrapped in textKey("..."), which marks them as keys for
// the same check and costs nothing at run time. Never build a key from pieces.
// A new text is added to po/pelmora.pot and merged into every catalogue (msgmerge --update
// po/<code>.po po/pelmora.pot); until it is translated it shows in English.
constexpr std::string_view textKey(std::string_view key) {
  return key;
}

// `text` with every placeholder "{name}" (name: ASCII letters, digits, "_") whose name has a
// value replaced by that value; placeholders without a value stay as they are, braces
// included. Values are inserted as they are and never scanned for placeholders themselves.
std::string fillPlaceholders(std::string_view text, const TextValues& values);

// The translation of the key `text` into the catalogue of `languageCode`, or `text` itself when
// the language is "en", has no catalogue or lacks the key. The view refers to static data or to
// `text`. Any thread.
std::string_view translatedText(std::string_view languageCode, std::string_view text);

// The form of the text with the English singular `singular` and plural `plural` that `count`
// takes in the catalogue of `languageCode`; in English, or without a translation, `singular`
// for a count of 1 and `plural` otherwise. The view refers to static data or to the arguments.
// Any thread.
std::string_view translatedPlural(std::string_view languageCode, std::string_view singular,
                                  std::string_view plural, std::size_t count);

// The text for the interface language of `locale` (appLanguageCode) with its placeholders
// filled. Any thread.
std::string appText(const Locale& locale, std::string_view text, const TextValues& values = {});

}  // namespace pelmora
