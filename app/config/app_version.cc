// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/app_version.h"

#include "app/config/build_version.h"

namespace pelmora {

std::optional<std::string> AppVersion::read() {
  return format(kBuildVersion, kBuildNumber);
}

std::optional<std::string> AppVersion::format(std::string_view version, std::string_view build) {
  if (version.empty()) return std::nullopt;
  std::string text(version);
  if (!build.empty()) text += " (" + std::string(build) + ")";
  return text;
}

}  // namespace pelmora
