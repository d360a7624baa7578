// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/sections.h"

#include <algorithm>

namespace pelmora {

bool isSectionName(std::string_view section) {
  return std::find(kSectionNames.begin(), kSectionNames.end(), section) != kSectionNames.end();
}

std::string sectionCategory(std::string_view section) {
  // Only "diary" is renamed; any other text, known section or not, comes back unchanged.
  return section == "diary" ? std::string("journal") : std::string(section);
}

}  // namespace pelmora
