// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/website.h"

#include "app/l10n/pelmora_strings.h"

namespace pelmora {

std::string Website::address(std::string_view languageCode, std::string_view page) {
  return std::string(base) + PelmoraStrings::websitePath(languageCode, page);
}

}  // namespace pelmora
