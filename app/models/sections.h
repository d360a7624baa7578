// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pelmora {

// The section names an entry's "section" may hold, in display order.
inline constexpr std::array<std::string_view, 11> kSectionNames = {
    "note",     "task",    "idea",   "snippet", "shopping", "recipe",
    "homework", "packing", "travel", "journal", "diary"};

bool isSectionName(std::string_view section);

// The protected diary and the plain journal are listed together; every other text is its own
// category.
std::string sectionCategory(std::string_view section);

}  // namespace pelmora
