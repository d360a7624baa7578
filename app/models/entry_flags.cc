// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/entry_flags.h"

#include <algorithm>

namespace pelmora {
namespace {

struct FlagStyle {
  std::string_view name;
  std::string_view label;
  std::uint32_t color;
};

constexpr std::array<FlagStyle, 7> kStyles = {{
    {"red", "Red", 0xFFC73F3F},
    {"orange", "Orange", 0xFFB76412},
    {"yellow", "Yellow", 0xFF9D7900},
    {"green", "Green", 0xFF287A45},
    {"blue", "Blue", 0xFF336BB5},
    {"purple", "Purple", 0xFF8050B2},
    {"pink", "Pink", 0xFFB94382},
}};
constexpr std::uint32_t kGray = 0xFF66716D;

const FlagStyle* styleOf(std::string_view flag) {
  for (const auto& style : kStyles) {
    if (style.name == flag) return &style;
  }
  return nullptr;
}

std::uint32_t channel(std::uint32_t color, int shift) {
  return (color >> shift) & 0xFF;
}

// Source-over compositing of `top` with alpha `alpha` (0..255) on `bottom`, in 8-bit channels.
std::uint32_t blend(std::uint32_t top, std::uint32_t alpha, std::uint32_t bottom) {
  const std::uint32_t bottomAlpha = channel(bottom, 24);
  const std::uint32_t inverse = 255 - alpha;
  if (bottomAlpha == 255) {
    std::uint32_t out = 0xFF000000;
    for (int shift : {16, 8, 0}) {
      out |= ((alpha * channel(top, shift) + inverse * channel(bottom, shift)) / 255) << shift;
    }
    return out;
  }
  const std::uint32_t outAlpha = alpha + (bottomAlpha * inverse) / 255;
  if (outAlpha == 0) return 0;
  std::uint32_t out = outAlpha << 24;
  for (int shift : {16, 8, 0}) {
    const std::uint32_t value =
        (channel(top, shift) * alpha + channel(bottom, shift) * bottomAlpha * inverse / 255) /
        outAlpha;
    out |= std::min<std::uint32_t>(value, 255) << shift;
  }
  return out;
}

}  // namespace

bool isFlagName(std::string_view flag) {
  return std::find(kFlagNames.begin(), kFlagNames.end(), flag) != kFlagNames.end();
}

std::string flagLabel(std::string_view flag) {
  const FlagStyle* style = styleOf(flag);
  return std::string(style ? style->label : "Gray");
}

std::uint32_t flagColor(std::string_view flag) {
  const FlagStyle* style = styleOf(flag);
  return style ? style->color : kGray;
}

std::optional<std::uint32_t> entryCardColor(const ValueMap& data,
                                            std::optional<std::uint32_t> cardColor,
                                            std::uint32_t surfaceColor) {
  const Value* section = data.find("section");
  const std::string* sectionText = section ? section->ifString() : nullptr;
  if (sectionText &&
      (*sectionText == "recipe" || *sectionText == "shopping" || *sectionText == "homework")) {
    return std::nullopt;
  }
  const Value* flag = data.find("flag");
  const std::string* flagText = flag ? flag->ifString() : nullptr;
  if (!flagText) return std::nullopt;
  // 16 % of full opacity, rounded to the nearest 8-bit alpha.
  constexpr std::uint32_t kTintAlpha = 41;
  return blend(flagColor(*flagText), kTintAlpha, cardColor.value_or(surfaceColor));
}

}  // namespace pelmora
