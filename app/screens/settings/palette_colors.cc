// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/palette_colors.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pelmora {

std::string paletteLabel(const WindowLanguage& language, std::string_view name) {
  if (name == "Background") return language.tr("Background");
  if (name == "Surface") return language.tr("Surface color");
  if (name == "Accent") return language.tr("Accent color");
  return language.tr("Text color");
}

Brightness paletteBrightness(std::string_view mode) {
  return mode == "dark" ? Brightness::Dark : Brightness::Light;
}

RgbColor paletteDefault(std::string_view mode, std::string_view name, const ValueMap& colors) {
  if (name == "Surface") {
    // The theme reads only the keys of its own brightness.
    return PelmoraTheme::create(paletteBrightness(mode), colors).surface();
  }
  return *PelmoraTheme::defaultColor(std::string(mode) + std::string(name));
}

std::string paletteStart(std::string_view mode, std::string_view name, const ValueMap& colors) {
  if (const Value* stored = colors.find(std::string(mode) + std::string(name))) {
    if (const std::string* text = stored->ifString()) {
      if (auto color = RgbColor::parse(*text)) return color->hex();
    }
  }
  return paletteDefault(mode, name, colors).hex();
}

HsvColor HsvColor::of(RgbColor color) {
  const double r = color.red / 255.0;
  const double g = color.green / 255.0;
  const double b = color.blue / 255.0;
  const double high = std::max({r, g, b});
  const double low = std::min({r, g, b});
  const double range = high - low;
  HsvColor hsv;
  hsv.value = high;
  hsv.saturation = high > 0 ? range / high : 0;
  if (range > 0) {
    double hue = 0;
    if (high == r) {
      hue = std::fmod((g - b) / range, 6.0);
    } else if (high == g) {
      hue = (b - r) / range + 2;
    } else {
      hue = (r - g) / range + 4;
    }
    hue *= 60;
    hsv.hue = hue < 0 ? hue + 360 : hue;
  }
  return hsv;
}

RgbColor HsvColor::rgb() const {
  const double h = std::fmod(std::clamp(hue, 0.0, 360.0), 360.0) / 60.0;
  const double s = std::clamp(saturation, 0.0, 1.0);
  const double v = std::clamp(value, 0.0, 1.0);
  const double chroma = v * s;
  const double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0;
  double g = 0;
  double b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = chroma, g = x;
      break;
    case 1:
      r = x, g = chroma;
      break;
    case 2:
      g = chroma, b = x;
      break;
    case 3:
      g = x, b = chroma;
      break;
    case 4:
      r = x, b = chroma;
      break;
    default:
      r = chroma, b = x;
      break;
  }
  const double m = v - chroma;
  auto channel = [m](double c) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(c + m, 0.0, 1.0) * 255));
  };
  return {channel(r), channel(g), channel(b)};
}

std::string ratioText(double ratio) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, ratio, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

std::optional<std::string> contrastHint(const WindowLanguage& language, std::string_view text,
                                        std::string_view background, std::string_view surface) {
  const std::optional<RgbColor> ink = RgbColor::parse(text);
  if (!ink) return std::nullopt;
  std::string notes;
  const std::pair<std::string_view, std::string_view> fields[] = {{"Background", background},
                                                                  {"Surface", surface}};
  for (const auto& [name, value] : fields) {
    const std::optional<RgbColor> below = RgbColor::parse(value);
    if (!below) continue;
    const double ratio = ink->contrastWith(*below);
    if (ratio >= kReadableContrast) continue;
    if (!notes.empty()) notes += ", ";
    notes += paletteLabel(language, name) + " (" + ratioText(ratio) + ":1)";
  }
  if (notes.empty()) return std::nullopt;
  return language.tr("Low text contrast on: {surfaces}. You can still save.",
                     {{"surfaces", notes}});
}

}  // namespace pelmora
