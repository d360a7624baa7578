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

// The forms of a text with a count follow the same rules, each against the English plural, and
// every language gives exactly as many forms as its plural rule has.
TEST(CatalogueTest, EveryTextWithACountHasEveryFormInEveryLanguage) {
  const auto keys = pluralKeys();
  ASSERT_FALSE(keys.empty());
  for (const PluralKey& key : keys) {
    SCOPED_TRACE(std::string(key.singular));
    EXPECT_EQ(placeholders(key.singular), placeholders(key.plural));
    EXPECT_FALSE(
        std::binary_search(translationKeys().begin(), translationKeys().end(), key.singular))
        << "also a key without a plural";
  }
  for (const std::string_view code : translatedLanguageCodes()) {
    const auto rows = pluralRows(code);
    EXPECT_TRUE(std::adjacent_find(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                  return a.key >= b.key;
                }) == rows.end());
    std::map<std::string_view, std::span<const std::string_view>> byKey;
    for (const PluralRow& row : rows) byKey.emplace(row.key, row.forms);
    for (const PluralKey& key : keys) {
      SCOPED_TRACE(std::string(code) + ": " + std::string(key.singular));
      const auto found = byKey.find(key.singular);
      if (found == byKey.end()) {
        ADD_FAILURE() << "not translated";
        continue;
      }
      ASSERT_EQ(found->second.size(), pluralFormCount(code));
      for (const std::string_view form : found->second) {
        EXPECT_FALSE(form.empty());
        EXPECT_EQ(placeholders(form), placeholders(key.plural)) << form;
        EXPECT_EQ(lineBreaks(form), lineBreaks(key.plural)) << form;
        if (endsWith(key.plural, "…")) {
          EXPECT_TRUE(endsWith(form, "…")) << form;
        }
        EXPECT_FALSE(form.front() == ' ' || form.back() == ' ') << "stray space: " << form;
      }
    }
    EXPECT_EQ(byKey.size(), rows.size());
    for (const PluralRow& row : rows) {
      EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                              [&](const PluralKey& key) { return key.singular == row.key; }))
          << code << " translates a text with a count that is not a key: " << row.key;
    }
  }
}

// Each language's plural rule, written out from the languages' grammar rather than read from
// the catalogues, at every count up to 1,000 and at a few large ones.
TEST(CatalogueTest, EachLanguagePicksThePluralFormItsGrammarAsksFor) {
  using Rule = std::size_t (*)(std::size_t);
  const Rule oneOther = [](std::size_t n) -> std::size_t { return n == 1 ? 0 : 1; };
  const Rule zeroAndOneAreSingular = [](std::size_t n) -> std::size_t { return n > 1 ? 1 : 0; };
  const Rule polish = [](std::size_t n) -> std::size_t {
    if (n == 1) return 0;
    const bool few = n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14);
    return few ? 1 : 2;
  };
  const Rule single = [](std::size_t) -> std::size_t { return 0; };
  const std::map<std::string_view, std::pair<std::size_t, Rule>> expected = {
      {"da", {2, oneOther}},
      {"de", {2, oneOther}},
      {"es", {2, oneOther}},
      {"fr", {2, zeroAndOneAreSingular}},
      {"it", {2, oneOther}},
      {"ja", {1, single}},
      {"ko", {1, single}},
      {"nb", {2, oneOther}},
      {"nl", {2, oneOther}},
      {"pl", {3, polish}},
      {"pt-BR", {2, zeroAndOneAreSingular}},
      {"sv", {2, oneOther}},
      {"zh-Hans", {1, single}},
      {"zh-Hant", {1, single}},
      {"en", {2, oneOther}},
  };
  std::vector<std::size_t> counts;
  for (std::size_t n = 0; n <= 1000; ++n) counts.push_back(n);
  for (std::size_t n : {1002ul, 1012ul, 1022ul, 1000000ul, 1000001ul, 4294967296ul}) {
    counts.push_back(n);
  }
  for (const auto& [code, rule] : expected) {
    SCOPED_TRACE(std::string(code));
    EXPECT_EQ(pluralFormCount(code), rule.first);
    for (const std::size_t n : counts) {
      ASSERT_EQ(pluralForm(code, n), rule.second(n)) << "count " << n;
    }
  }
  const auto codes = translatedLanguageCodes();
  EXPECT_EQ(expected.size(), codes.size() + 1) << "a language without a checked rule";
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
