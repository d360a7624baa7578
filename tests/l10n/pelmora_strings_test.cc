// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/pelmora_strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace pelmora {
namespace {

constexpr const char* kSections[] = {"note",     "task",    "idea",     "snippet",
                                     "shopping", "recipe",  "homework", "packing",
                                     "travel",   "journal", "diary"};

TEST(PelmoraStringsTest, TranslatesForACodeOrAnyLocaleName) {
  EXPECT_EQ(PelmoraStrings::t("de", "Quit"), "Beenden");
  EXPECT_EQ(PelmoraStrings::t("de_CH.UTF-8", "Quit"), "Beenden");
  EXPECT_EQ(PelmoraStrings::t("en", "Quit"), "Quit");
  EXPECT_EQ(PelmoraStrings::t("fi", "Quit"), "Quit");
  EXPECT_EQ(PelmoraStrings::t("en", "Active connection: {provider}", {{"provider", "WebDAV"}}),
            "Active connection: WebDAV");
  EXPECT_EQ(PelmoraStrings::t("de", "Active connection: {provider}"),
            PelmoraStrings::t("de", "Active connection: {provider}", {{"other", "3"}}));
}

// The count picks the form by the language's rule and fills "{count}"; other placeholders are
// filled from the values, which may also give "{count}" a text of their own.
TEST(PelmoraStringsTest, TextsWithACountTakeTheFormOfTheCount) {
  struct Case {
    const char* language;
    std::size_t count;
    const char* expected;
  };
  const Case cases[] = {
      {"en", 1, "1 line"},    {"en", 0, "0 lines"},     {"fi", 1, "1 line"},
      {"de", 1, "1 Zeile"},   {"de", 0, "0 Zeilen"},    {"fr", 0, "0 ligne"},
      {"fr", 2, "2 lignes"},  {"pl", 1, "1 wiersz"},    {"pl", 3, "3 wiersze"},
      {"pl", 5, "5 wierszy"}, {"pl", 12, "12 wierszy"}, {"pl", 22, "22 wiersze"},
      {"ja", 1, "1 行"},      {"ja", 7, "7 行"},        {"de_AT.UTF-8", 2, "2 Zeilen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
    EXPECT_EQ(PelmoraStrings::tn(c.language, "{count} line", "{count} lines", c.count), c.expected);
  }
  EXPECT_EQ(PelmoraStrings::tn("fr", "{checked} of {total} checked", "{checked} of {total} checked",
                               2, {{"checked", "2"}, {"total", "5"}}),
            "2 sur 5 cochés");
  EXPECT_EQ(PelmoraStrings::tn("en", "{count} line", "{count} lines", 1000, {{"count", "1,000"}}),
            "1,000 lines");
  // Untranslated: the English forms.
  EXPECT_EQ(PelmoraStrings::tn("de", "{count} apple", "{count} apples", 1), "1 apple");
  EXPECT_EQ(PelmoraStrings::tn("de", "{count} apple", "{count} apples", 2), "2 apples");
}

TEST(PelmoraStringsTest, SectionLabels) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"de", "task", "Aufgaben"},
      {"de", "idea", "Ideen"},
      {"de", "snippet", "Schnipsel"},
      {"de", "note", "Notizen"},
      {"de", "unknown", "Notizen"},
      {"en", "shopping", "Shopping lists"},
      {"en", "recipe", "Recipes"},
      {"en", "homework", "Homework"},
      {"en", "packing", "Packing lists"},
      {"en", "travel", "Trips"},
      {"en", "journal", "Diary"},
      {"en", "diary", "Diary"},
      {"en", "", "Notes"},
  };
  for (const auto& [language, section, label] : cases) {
    SCOPED_TRACE(std::string(language) + " " + section);
    EXPECT_EQ(PelmoraStrings::sectionLabel(language, section), label);
  }
  EXPECT_EQ(PelmoraStrings::sectionLabel("ja", "journal"),
            PelmoraStrings::sectionLabel("ja", "diary"));
}

// The icon names must exist in the icon theme that Debian installs with GTK, or the screens
// show the theme's missing-image icon.
TEST(PelmoraStringsTest, SectionIconsExistInTheIconTheme) {
  const std::filesystem::path theme = "/usr/share/icons/Adwaita";
  if (!std::filesystem::exists(theme)) GTEST_SKIP() << "no Adwaita icon theme installed";
  std::set<std::string> installed;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(theme)) {
    std::string name = entry.path().filename().string();
    for (const std::string suffix : {".svg", ".symbolic.png"}) {
      if (name.size() > suffix.size() && name.ends_with(suffix)) {
        installed.insert(name.substr(0, name.size() - suffix.size()));
      }
    }
  }
  std::set<std::string_view> used;
  for (const char* section : kSections) {
    SCOPED_TRACE(section);
    const std::string_view icon = PelmoraStrings::sectionIconName(section);
    EXPECT_TRUE(icon.ends_with("-symbolic"));
    EXPECT_TRUE(installed.contains(std::string(icon))) << icon;
    used.insert(icon);
  }
  EXPECT_EQ(used.size(), std::size(kSections)) << "two sections share an icon";
  EXPECT_EQ(PelmoraStrings::sectionIconName("unknown"), PelmoraStrings::sectionIconName("note"));
}

TEST(PelmoraStringsTest, WebsitePathCarriesTheLanguageCode) {
  EXPECT_EQ(PelmoraStrings::websitePath("de", "privacy.html"), "/de/privacy.html");
  EXPECT_EQ(PelmoraStrings::websitePath("zh_TW.UTF-8", "support.html"), "/zh-Hant/support.html");
  EXPECT_EQ(PelmoraStrings::websitePath("pt-BR", "support.html"), "/pt-BR/support.html");
  EXPECT_EQ(PelmoraStrings::websitePath("fi", "privacy.html"), "/en/privacy.html");
}

}  // namespace
}  // namespace pelmora
