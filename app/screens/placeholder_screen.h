// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace pelmora {

// What the main view shows until the application shell takes over: the name, large and centred,
// with one line beneath it. Main thread only.
class PlaceholderScreen : public Gtk::Box {
 public:
  PlaceholderScreen();

 private:
  Gtk::Label _title;
  Gtk::Label _subtitle;
};

}  // namespace pelmora
