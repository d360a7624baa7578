// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/palette_colors.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmora {
namespace {

const WindowLanguage english("en");

TEST(PaletteColorsTest, TheDefaultsAreTheBuiltInThemes) {
  const ValueMap none;
  EXPECT_EQ(paletteStart("light", "Background", none), "F4FBF7");
  EXPECT_EQ(paletteStart("light", "Accent", none), "D8F3E5");
  EXPECT_EQ(paletteStart("light", "Text", none), "174B38");
  EXPECT_EQ(paletteStart("dark", "Background", none), "12241C");
  EXPECT_EQ(paletteStart("dark", "Accent", none), "244E3C");
  EXPECT_EQ(paletteStart("dark", "Text", none), "E3F4EA");
  // The surface is the theme's card colour: the accent laid over the background.
  EXPECT_EQ(paletteStart("light", "Surface", none),
            PelmoraTheme::create(Brightness::Light, none).surface().hex());
  EXPECT_EQ(paletteStart("dark", "Surface", none),
            PelmoraTheme::create(Brightness::Dark, none).surface().hex());
  // Stored colours count in either case; the derived surface follows the stored background.
  const ValueMap stored{{"lightBackground", "ffffff"}, {"lightText", "bad"}};
  EXPECT_EQ(paletteStart("light", "Background", stored), "FFFFFF");
  EXPECT_EQ(paletteStart("light", "Text", stored), "174B38");
  EXPECT_EQ(paletteStart("light", "Surface", stored),
            (RgbColor{0xD8, 0xF3, 0xE5}.over(RgbColor{0xFF, 0xFF, 0xFF}, 0.15).hex()));
  EXPECT_EQ(paletteStart("dark", "Background", stored), "12241C");
}

TEST(PaletteColorsTest, TheContrastHintNamesTheHardToReadSurfaces) {
  const ValueMap none;
  const std::string surface = paletteStart("light", "Surface", none);
  // The dark theme's text on the light theme's surfaces is barely visible.
  EXPECT_EQ(contrastHint(english, "E3F4EA", "F4FBF7", surface),
            "Low text contrast on: Background (1.09:1), Surface color (1.07:1). You can still "
            "save.");
  EXPECT_EQ(contrastHint(english, "174B38", "F4FBF7", surface), std::nullopt);
  // Only the fields that hold a colour are judged; without a text colour there is nothing.
  EXPECT_EQ(contrastHint(english, "E3F4EA", "12345", surface),
            "Low text contrast on: Surface color (1.07:1). You can still save.");
  EXPECT_EQ(contrastHint(english, "E3F4", "F4FBF7", surface), std::nullopt);
  // Just below 4.5:1 is named, 4.5:1 itself is not.
  EXPECT_EQ(ratioText((RgbColor{0x76, 0x76, 0x76}.contrastWith({0xFF, 0xFF, 0xFF}))), "4.54");
  EXPECT_EQ(contrastHint(english, "767676", "FFFFFF", "FFFFFF"), std::nullopt);
  EXPECT_EQ(contrastHint(english, "777777", "FFFFFF", "000000"),
            "Low text contrast on: Background (4.48:1). You can still save.");
  EXPECT_TRUE(contrastHint(WindowLanguage("de"), "E3F4EA", "F4FBF7", surface)
                  ->starts_with("Geringer Textkontrast"))
      << *contrastHint(WindowLanguage("de"), "E3F4EA", "F4FBF7", surface);
}

TEST(PaletteColorsTest, HsvRoundTripsEveryPreset) {
  for (std::string_view preset : kPalettePresets) {
    SCOPED_TRACE(std::string(preset));
    const RgbColor color = *RgbColor::parse(preset);
    EXPECT_EQ(HsvColor::of(color).rgb(), color);
  }
  const struct {
    HsvColor hsv;
    const char* hex;
  } cases[] = {{{0, 1, 1}, "FF0000"},     {{120, 1, 1}, "00FF00"}, {{240, 1, 1}, "0000FF"},
               {{360, 1, 1}, "FF0000"},   {{0, 0, 1}, "FFFFFF"},   {{200, 1, 0}, "000000"},
               {{60, 0.5, 0.5}, "808040"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(c.hsv.rgb().hex(), c.hex);
  }
}

}  // namespace
}  // namespace pelmora
