// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// The version of the installed program as the user sees it: "1.2.0 (57)". Any thread.
class AppVersion {
 public:
  // The version of this build; none when it is unknown.
  static std::optional<std::string> read();
  // `version`, followed by " (build)" when `build` is not empty; none when `version` is empty.
  static std::optional<std::string> format(std::string_view version, std::string_view build);
};

}  // namespace pelmora
