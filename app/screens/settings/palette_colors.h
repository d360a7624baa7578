// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/pelmora_theme.h"
#include "app/config/rgb_color.h"
#include "app/config/window_language.h"
#include "toolkit/value.h"

namespace pelmora {

// What the palette dialog edits and checks, apart from its widgets. Pure; any thread.

// The four colours of one theme, in the order the dialog shows them; each key in the settings'
// "colors" map is the mode ("light" or "dark") followed by the name.
inline constexpr std::array<std::string_view, 4> kPaletteNames = {"Background", "Surface", "Accent",
                                                                  "Text"};
// The swatches offered for every colour, in their order.
inline constexpr std::array<std::string_view, 8> kPalettePresets = {
    "F4FBF7", "D8F3E5", "174B38", "12241C", "244E3C", "E3F4EA", "FFF4E0", "321B48"};
// Text below this contrast with a surface is hard to read (WCAG AA for body text).
inline constexpr double kReadableContrast = 4.5;

// The translated label of a colour's field ("Surface color").
std::string paletteLabel(const WindowLanguage& language, std::string_view name);

Brightness paletteBrightness(std::string_view mode);

// The default of `name` in `mode`: the built-in colour, or for the surface the card colour of
// the theme built from `colors` (pass an empty map for the built-in theme).
RgbColor paletteDefault(std::string_view mode, std::string_view name, const ValueMap& colors);

// The stored value of `name` in `mode` when it holds six hex digits, else the default, as six
// upper-case hex digits.
std::string paletteStart(std::string_view mode, std::string_view name, const ValueMap& colors);

// A colour in HSV: hue 0 to 360, saturation and brightness 0 to 1.
struct HsvColor {
  double hue = 0;
  double saturation = 0;
  double value = 0;

  static HsvColor of(RgbColor color);
  RgbColor rgb() const;
};

// "Low text contrast on: Background (1.09:1), Surface color (1.07:1). You can still save." for
// the fields whose contrast with `text` is below 4.5:1, Background before Surface; none when
// both are readable. A field that does not hold six hex digits is left out, and with no valid
// text colour there is no hint.
std::optional<std::string> contrastHint(const WindowLanguage& language, std::string_view text,
                                        std::string_view background, std::string_view surface);

// A contrast ratio with two decimals, whatever the locale: "1.09".
std::string ratioText(double ratio);

}  // namespace pelmora
