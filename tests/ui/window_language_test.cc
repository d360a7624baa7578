// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/window_language.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(WindowLanguageTest, TranslatesForItsLanguage) {
  const WindowLanguage german("de");
  EXPECT_EQ(german.tr("Tasks"), "Aufgaben");
  EXPECT_EQ(german.sectionLabel("snippet"), "Schnipsel");
  EXPECT_EQ(german.tr("Active connection: {provider}", {{"provider", "WebDAV"}}),
            "Aktive Verbindung: WebDAV");
  EXPECT_EQ(german.trn("{count} ingredient", "{count} ingredients", 1), "1 Zutat");
  EXPECT_EQ(german.trn("{count} ingredient", "{count} ingredients", 3), "3 Zutaten");

  const WindowLanguage english("en");
  EXPECT_EQ(english.tr("Active connection: {provider}"), "Active connection: {provider}");
  EXPECT_EQ(english.trn("{count} line", "{count} lines", 1), "1 line");
  EXPECT_EQ(english.trn("{count} line", "{count} lines", 0), "0 lines");
  EXPECT_EQ(english.tr("A text without a translation"), "A text without a translation");
}

TEST(WindowLanguageTest, AnUnknownCodeShowsEnglish) {
  const WindowLanguage unknown("fi");
  EXPECT_EQ(unknown.code(), "en");
  EXPECT_EQ(unknown.tr("Tasks"), "Tasks");
}

TEST(WindowLanguageTest, WebsiteAddressesCarryTheLanguage) {
  EXPECT_EQ(WindowLanguage("zh-Hant").websiteAddress("support"),
            "https://pelmora.tarvo.app/zh-Hant/support");
  EXPECT_EQ(WindowLanguage("de").locale().tag(), "de");
  EXPECT_EQ(WindowLanguage("pt-BR").locale().tag(), "pt-BR");
}

}  // namespace
}  // namespace pelmora
