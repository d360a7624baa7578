// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>
#include <string_view>

namespace pelmora {

// What the main view shows when the application could not start: the product name, the fixed
// bilingual notice and the failure's text, selectable so that it can be copied into a report,
// centred in a plain light theme that needs no settings. Main thread only.
class StartupFailureScreen : public Gtk::Box {
 public:
  explicit StartupFailureScreen(std::string_view failureText);

  static std::string textFor(std::string_view failureText);
  const Gtk::Label& label() const { return _label; }

 private:
  Gtk::Label _label;
};

}  // namespace pelmora
