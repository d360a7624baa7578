// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// A fully opaque sRGB colour as the settings store it: six hexadecimal digits without "#".
// A plain value; any thread.
struct RgbColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  // Six hex digits in either case; none for anything else (also with a leading "#").
  static std::optional<RgbColor> parse(std::string_view hex);
  // Six upper-case hex digits.
  std::string hex() const;
  // "#RRGGBB", for CSS.
  std::string css() const { return "#" + hex(); }
  // The WCAG 2 relative luminance, 0 (black) to 1 (white).
  double relativeLuminance() const;
  // The WCAG 2 contrast ratio with `other`: (lighter luminance + 0.05) / (darker + 0.05), from
  // 1 (the same) to 21 (black and white).
  double contrastWith(RgbColor other) const;
  // This colour at `opacity` (0 to 1) laid over `below`, rounded to whole channel values.
  RgbColor over(RgbColor below, double opacity) const;

  friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

}  // namespace pelmora
