// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/rgb_color.h"

#include <algorithm>
#include <cmath>

namespace pelmora {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double linearChannel(std::uint8_t byte) {
  const double c = byte / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t blend(std::uint8_t top, std::uint8_t below, double opacity) {
  return static_cast<std::uint8_t>(std::lround(top * opacity + below * (1.0 - opacity)));
}

}  // namespace

std::optional<RgbColor> RgbColor::parse(std::string_view hex) {
  if (hex.size() != 6) return std::nullopt;
  std::uint8_t bytes[3];
  for (int i = 0; i < 3; ++i) {
    const int high = hexDigit(hex[2 * i]);
    const int low = hexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return RgbColor{bytes[0], bytes[1], bytes[2]};
}

std::string RgbColor::hex() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t byte : {red, green, blue}) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
  }
  return out;
}

double RgbColor::relativeLuminance() const {
  return 0.2126 * linearChannel(red) + 0.7152 * linearChannel(green) + 0.0722 * linearChannel(blue);
}

double RgbColor::contrastWith(RgbColor other) const {
  const double mine = relativeLuminance();
  const double theirs = other.relativeLuminance();
  return (std::max(mine, theirs) + 0.05) / (std::min(mine, theirs) + 0.05);
}

RgbColor RgbColor::over(RgbColor below, double opacity) const {
  return {blend(red, below.red, opacity), blend(green, below.green, opacity),
          blend(blue, below.blue, opacity)};
}

}  // namespace pelmora
