// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/value.h"

namespace pelmora {

// The colour flags an entry's "flag" may hold.
inline constexpr std::array<std::string_view, 8> kFlagNames = {"red",  "orange", "yellow", "green",
                                                               "blue", "purple", "pink",   "gray"};

bool isFlagName(std::string_view flag);

// The English label of a flag ("Red" … "Pink"), "Gray" for anything else. The label is the key
// under which the interface translates it.
std::string flagLabel(std::string_view flag);

// The opaque colour of a flag as 0xAARRGGBB; the gray 0xFF66716D for anything else.
std::uint32_t flagColor(std::string_view flag);

// The tint of an entry's card: its flag colour at 16 % opacity laid over `cardColor`, or over
// `surfaceColor` when the theme sets no card colour. None for recipes, shopping lists and
// homework and for entries without a flag. Colours are 0xAARRGGBB.
std::optional<std::uint32_t> entryCardColor(const ValueMap& data,
                                            std::optional<std::uint32_t> cardColor,
                                            std::uint32_t surfaceColor);

}  // namespace pelmora
