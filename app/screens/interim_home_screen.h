// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/screens/brand.h"
#include "app/screens/version_label.h"
#include "toolkit/subscription.h"

namespace pelmora {

class PelmoraApp;

// The main window's first screen until the home screen takes its place: the brand, the number
// of entries and a failed load's text. Follows the controller's data. Main thread only.
class InterimHomeScreen : public Gtk::Box {
 public:
  explicit InterimHomeScreen(PelmoraApp& app);

 private:
  void _refresh();

  PelmoraApp& _app;
  Gtk::Box _topBar{Gtk::ORIENTATION_HORIZONTAL, 16};
  Brand _brand{false};
  Gtk::Box _card{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label _countCaption;
  Gtk::Label _count;
  Gtk::Label _error;
  VersionLabel _version;
  Subscription _listener;
};

}  // namespace pelmora
