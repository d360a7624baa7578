// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/shared_folder.h"

#include <algorithm>

#include "toolkit/failure.h"

namespace pelmora {

void sharedFileName(std::string_view name) {
  constexpr std::size_t kMaxNameLength = 180;
  const auto allowed = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  };
  const bool valid = !name.empty() && name.size() <= kMaxNameLength &&
                     std::all_of(name.begin(), name.end(), allowed) && name != "." && name != "..";
  if (!valid) throw Failure::format("Invalid file name");
}

}  // namespace pelmora
