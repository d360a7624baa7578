// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/pelmora_theme.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pelmora {
namespace {

struct ThemeCase {
  const char* name;
  Brightness brightness;
  ValueMap colors;
  const char* background;
  const char* accent;
  const char* text;
  const char* onAccent;
  const char* surface;
};

TEST(PelmoraThemeTest, ColoursFromDefaultsAndSettings) {
  const ThemeCase cases[] = {
      {"light defaults", Brightness::Light, {}, "F4FBF7", "D8F3E5", "174B38", "101A15", "F0FAF4"},
      {"dark defaults", Brightness::Dark, {}, "12241C", "244E3C", "E3F4EA", "FFFFFF", "183327"},
      {"stored colours in lower case",
       Brightness::Light,
       {{"lightBackground", "ffffff"}, {"lightAccent", "000000"}, {"lightText", "123456"}},
       "FFFFFF",
       "000000",
       "123456",
       "FFFFFF",
       "D9D9D9"},
      {"a stored surface wins over the derived one",
       Brightness::Dark,
       {{"darkSurface", "321B48"}},
       "12241C",
       "244E3C",
       "E3F4EA",
       "FFFFFF",
       "321B48"},
      {"a light accent on the dark theme gets dark text",
       Brightness::Dark,
       {{"darkAccent", "FFF4E0"}},
       "12241C",
       "FFF4E0",
       "E3F4EA",
       "101A15",
       "656D61"},
      {"the other mode's colours are ignored",
       Brightness::Light,
       {{"darkBackground", "000000"}, {"darkAccent", "FFFFFF"}},
       "F4FBF7",
       "D8F3E5",
       "174B38",
       "101A15",
       "F0FAF4"},
      {"malformed values fall back to the defaults",
       Brightness::Light,
       {{"lightBackground", "#F4FBF7"},
        {"lightAccent", 12},
        {"lightText", "12345"},
        {"lightSurface", "GGGGGG"}},
       "F4FBF7",
       "D8F3E5",
       "174B38",
       "101A15",
       "F0FAF4"},
  };
  for (const ThemeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PelmoraTheme theme = PelmoraTheme::create(c.brightness, c.colors);
    EXPECT_EQ(theme.dark(), c.brightness == Brightness::Dark);
    EXPECT_EQ(theme.background().hex(), c.background);
    EXPECT_EQ(theme.accent().hex(), c.accent);
    EXPECT_EQ(theme.text().hex(), c.text);
    EXPECT_EQ(theme.onAccent().hex(), c.onAccent);
    EXPECT_EQ(theme.surface().hex(), c.surface);
  }
}

TEST(PelmoraThemeTest, StyleSheetIsScopedToItsWindowAndCarriesTheShapes) {
  const PelmoraTheme theme = PelmoraTheme::create(Brightness::Light, {});
  const std::string css = theme.css(".pelmora-window-7");
  EXPECT_NE(css.find("border-radius: 22px"), std::string::npos);
  EXPECT_NE(css.find("border-radius: 16px"), std::string::npos);
  EXPECT_NE(css.find("padding: 16px"), std::string::npos);
  EXPECT_NE(css.find("font-family: \"Noto Sans\""), std::string::npos);
  EXPECT_NE(css.find("#F0FAF4"), std::string::npos);
  // Every rule starts with the scope, so that another window's theme is left alone.
  std::istringstream lines(css);
  std::string line;
  int rules = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line.starts_with("  ") || line == "}") continue;
    ++rules;
    std::istringstream selectors(line.substr(0, line.find(" {")));
    std::string selector;
    while (std::getline(selectors, selector, ',')) {
      if (selector.starts_with(" ")) selector.erase(0, 1);
      EXPECT_TRUE(selector.starts_with(".pelmora-window-7")) << selector;
    }
  }
  EXPECT_GT(rules, 5);
}

TEST(RgbColorTest, ParsesOnlySixHexDigitsAndMeasuresLuminance) {
  EXPECT_EQ(RgbColor::parse("d8f3E5"), (RgbColor{0xD8, 0xF3, 0xE5}));
  for (const char* bad : {"", "12345", "1234567", "#12345", "12 456", "GG0000"}) {
    EXPECT_FALSE(RgbColor::parse(bad)) << bad;
  }
  EXPECT_DOUBLE_EQ(RgbColor::parse("000000")->relativeLuminance(), 0.0);
  EXPECT_DOUBLE_EQ(RgbColor::parse("FFFFFF")->relativeLuminance(), 1.0);
  // The boundary of the on-accent choice: the default accents lie on either side of 0.4.
  EXPECT_GT(RgbColor::parse("D8F3E5")->relativeLuminance(), 0.4);
  EXPECT_LT(RgbColor::parse("244E3C")->relativeLuminance(), 0.4);
}

}  // namespace
}  // namespace pelmora
