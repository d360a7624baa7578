// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/app_text.h"

#include <algorithm>

#include "app/l10n/app_language.h"
#include "app/l10n/translation_table.h"

namespace pelmora {
namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string fillPlaceholders(std::string_view text, const TextValues& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('{', i);
    if (open == std::string_view::npos) break;
    std::size_t end = open + 1;
    while (end < text.size() && isWordChar(text[end])) ++end;
    out.append(text.substr(i, open - i));
    if (end > open + 1 && end < text.size() && text[end] == '}') {
      const std::string_view name = text.substr(open + 1, end - open - 1);
      if (const auto found = values.find(name); found != values.end()) {
        out.append(found->second);
      } else {
        out.append(text.substr(open, end - open + 1));
      }
      i = end + 1;
    } else {
      // Not a placeholder: keep the brace and look for the next one right after it, so that
      // "{{count}" still fills "{count}".
      out.push_back('{');
      i = open + 1;
    }
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

std::string_view translatedText(std::string_view languageCode, std::string_view text) {
  const std::span<const TranslationRow> rows = translationRows(languageCode);
  const auto found = std::lower_bound(
      rows.begin(), rows.end(), text,
      [](const TranslationRow& row, std::string_view key) { return row.key < key; });
  if (found != rows.end() && found->key == text) return found->text;
  return text;
}

std::string_view translatedPlural(std::string_view languageCode, std::string_view singular,
                                  std::string_view plural, std::size_t count) {
  const std::span<const PluralRow> rows = pluralRows(languageCode);
  const auto found =
      std::lower_bound(rows.begin(), rows.end(), singular,
                       [](const PluralRow& row, std::string_view key) { return row.key < key; });
  if (found != rows.end() && found->key == singular) {
    const std::size_t form = pluralForm(languageCode, count);
    if (form < found->forms.size()) return found->forms[form];
  }
  return count == 1 ? singular : plural;
}

std::string appText(const Locale& locale, std::string_view text, const TextValues& values) {
  return fillPlaceholders(translatedText(appLanguageCode(locale), text), values);
}

}  // namespace pelmora
