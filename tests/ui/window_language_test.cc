// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/window_language.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(WindowLanguageTest, TranslatesForItsLanguage) {
  const WindowLanguage german("de");
  EXPECT_EQ(german.tr("Tasks"), "Aufgaben");
  EXPECT_EQ(german.sectionLabel("snippet"), "Schnipsel");
  EXPECT_EQ(german.tr("{count} ingredients", {{"count", "3"}}), "3 Zutaten");

  const WindowLanguage english("en");
  EXPECT_EQ(english.tr("{count} ingredients", {{"count", "3"}}), "3 ingredients");
  EXPECT_EQ(english.tr("{count} ingredients"), "{count} ingredients");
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
