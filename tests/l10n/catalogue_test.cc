// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/l10n/app_language.h"
#include "app/l10n/app_text.h"
#include "app/l10n/translation_table.h"

namespace pelmora {
namespace {

// The placeholder names of a text, with repeats, sorted.
std::multiset<std::string> placeholders(std::string_view text) {
  std::multiset<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    std::size_t end = open + 1;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
      ++end;
    }
    if (end > open + 1 && end < text.size() && text[end] == '}') {
      names.insert(std::string(text.substr(open + 1, end - open - 1)));
    }
  }
  return names;
}

long lineBreaks(std::string_view text) {
  return std::count(text.begin(), text.end(), '\n');
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

TEST(CatalogueTest, EveryLanguageButEnglishHasACatalogue) {
  std::vector<std::string_view> expected;
  for (const AppLanguage& language : kAppLanguages) {
    if (language.code != kFallbackLanguageCode) expected.push_back(language.code);
  }
  std::sort(expected.begin(), expected.end());
  const auto codes = translatedLanguageCodes();
  EXPECT_EQ(std::vector<std::string_view>(codes.begin(), codes.end()), expected);
}

TEST(CatalogueTest, KeysAndRowsAreSortedForBinarySearch) {
  const auto keys = translationKeys();
  EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end());
  for (const std::string_view code : translatedLanguageCodes()) {
    SCOPED_TRACE(std::string(code));
    const auto rows = translationRows(code);
    EXPECT_TRUE(std::adjacent_find(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                  return a.key >= b.key;
                }) == rows.end());
  }
}

// Fails for every key that a language does not translate, and for every translation that loses
// or adds a placeholder, changes the number of line breaks, drops the ellipsis or adds a
// trailing colon.
TEST(CatalogueTest, EveryKeyIsTranslatedFaithfullyInEveryLanguage) {
  const auto keys = translationKeys();
  ASSERT_GT(keys.size(), 289u);
  for (const std::string_view code : translatedLanguageCodes()) {
    const auto rows = translationRows(code);
    std::map<std::string_view, std::string_view> byKey;
    for (const TranslationRow& row : rows) byKey.emplace(row.key, row.text);
    for (const std::string_view key : keys) {
      SCOPED_TRACE(std::string(code) + ": " + std::string(key));
      const auto found = byKey.find(key);
      if (found == byKey.end()) {
        ADD_FAILURE() << "not translated";
        continue;
      }
      const std::string_view text = found->second;
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(placeholders(text), placeholders(key)) << text;
      EXPECT_EQ(lineBreaks(text), lineBreaks(key)) << text;
      if (endsWith(key, "…")) {
        EXPECT_TRUE(endsWith(text, "…")) << text;
      }
      EXPECT_EQ(text.find("..."), std::string_view::npos) << text;
      // Screens append ": " and a value to some labels, so a colon of the translator's own
      // would show twice.
      EXPECT_EQ(endsWith(text, ":") || endsWith(text, "："), endsWith(key, ":")) << text;
      EXPECT_FALSE(text.front() == ' ' || text.back() == ' ') << "stray space: " << text;
    }
    for (const TranslationRow& row : rows) {
      EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), row.key))
          << code << " translates a text that is not a key: " << row.key;
    }
  }
}

TEST(CatalogueTest, GermanTellingRowsAreExact) {
  const std::pair<const char*, const char*> rows[] = {
      {"Tasks", "Aufgaben"},
      {"Ideas", "Ideen"},
      {"Snippets", "Schnipsel"},
      {"Notes", "Notizen"},
      {"Screen edge bar", "Bildschirmrand-Leiste"},
      {"Enable edge bar", "Leiste aktivieren"},
      {"Left", "Links"},
      {"Right", "Rechts"},
      {"Automatic", "Automatisch"},
      {"{monitor} – disconnected", "{monitor} – nicht verbunden"},
      {"New entry", "Neuer Eintrag"},
      {"Expand edge bar", "Leiste ausklappen"},
      {"Open main window", "Hauptfenster öffnen"},
      {"Back", "Zurück"},
      {"Quit", "Beenden"},
  };
  for (const auto& [key, german] : rows) {
    SCOPED_TRACE(key);
    EXPECT_EQ(translatedText("de", key), german);
  }
}

}  // namespace
}  // namespace pelmora
