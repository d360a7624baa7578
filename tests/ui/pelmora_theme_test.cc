// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/pelmora_theme.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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
    // GTK 3 reads an input's hint colour only from a named colour, which has no scope.
    if (line.starts_with("@define-color placeholder_text_color ")) continue;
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

// WCAG AA for the default palettes: text reaches 4.5:1 and the symbols and borders one must see
// reach 3:1, on whatever each lies on, in the light and the dark theme.
TEST(PelmoraThemeTest, DefaultPalettesReachWcagContrast) {
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    const PelmoraTheme theme = PelmoraTheme::create(brightness, {});
    SCOPED_TRACE(theme.dark() ? "dark" : "light");
    struct Pair {
      std::string what;
      RgbColor foreground;
      RgbColor background;
      double minimum;
    };
    std::vector<Pair> pairs = {
        {"text on the background", theme.text(), theme.background(), 4.5},
        {"text on the surface", theme.text(), theme.surface(), 4.5},
        {"text on an accent button", theme.onAccent(), theme.accent(), 4.5},
        {"an input's hint", theme.dimTextOnSurface(), theme.surface(), 4.5},
        {"the search symbol", theme.dimTextOnSurface(), theme.surface(), 3.0},
        {"an overdue badge's text", theme.error(), theme.errorContainer(), 4.5},
        {"an overdue badge's outline", theme.error(), theme.surface(), 3.0},
        {"an input's border on the background", theme.outline(), theme.background(), 3.0},
        {"an input's border on the surface", theme.outline(), theme.surface(), 3.0},
        {"a checked box's mark", theme.text(), theme.accent(), 3.0},
        {"a checked box's border", theme.text(), theme.background(), 3.0},
        {"the transient message", theme.background(), theme.text(), 4.5},
        {"text on a changed line", theme.text(), theme.changedLine(), 4.5},
        {"text on a changed word", theme.text(), theme.changedWord(), 4.5},
    };
    for (const RgbColor below : theme.textSurfaces()) {
      pairs.push_back({"a dim label on #" + below.hex(),
                       theme.text().over(below, theme.dimOpacity()), below, 4.5});
      pairs.push_back({"a card's text on #" + below.hex(), theme.text(), below, 4.5});
    }
    ASSERT_EQ(theme.textSurfaces().size(), 10u) << "background, surface and eight flag tints";
    for (const Pair& pair : pairs) {
      const double ratio = pair.foreground.contrastWith(pair.background);
      EXPECT_GE(ratio, pair.minimum) << pair.what << ": #" << pair.foreground.hex() << " on #"
                                     << pair.background.hex() << " is " << ratio << ":1";
    }
    // The style sheet draws with exactly these colours.
    const std::string css = theme.css(".w");
    EXPECT_NE(css.find("@define-color placeholder_text_color #" + theme.dimTextOnSurface().hex()),
              std::string::npos);
    EXPECT_NE(css.find(".w entry image {\n  color: #" + theme.dimTextOnSurface().hex()),
              std::string::npos);
    EXPECT_NE(css.find("border-color: #" + theme.error().hex()), std::string::npos);
    EXPECT_NE(css.find("background-color: #" + theme.errorContainer().hex()), std::string::npos);
    EXPECT_EQ(css.find("@error_color;\n  border-color: @error_color"), std::string::npos);
  }
}

TEST(RgbColorTest, MeasuresWcagContrast) {
  const RgbColor black{0, 0, 0};
  const RgbColor white{0xFF, 0xFF, 0xFF};
  EXPECT_DOUBLE_EQ(black.contrastWith(white), 21.0);
  EXPECT_DOUBLE_EQ(white.contrastWith(black), 21.0);
  EXPECT_DOUBLE_EQ(white.contrastWith(white), 1.0);
  // The palette dialog's example: the preset E3F4EA as text on the light default background.
  EXPECT_NEAR(RgbColor::parse("E3F4EA")->contrastWith(*RgbColor::parse("F4FBF7")), 1.09, 0.005);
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
