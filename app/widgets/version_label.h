// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/label.h>

#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// The program's version and build number, or "—" when it is unknown, followed by the maker's
// credit. Main thread only.
class VersionLabel : public Gtk::Label {
 public:
  static constexpr std::string_view creditSuffix = " · Tarvo";

  VersionLabel();

  // The label's text for a version (none: unknown).
  static std::string textFor(const std::optional<std::string>& version);
};

}  // namespace pelmora
