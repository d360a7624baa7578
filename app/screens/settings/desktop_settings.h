// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <memory>
#include <string>

#include "app/config/window_language.h"
#include "app/desktop/desktop_controller.h"
#include "toolkit/subscription.h"

namespace pelmora {

// The "Screen edge bar" group of the settings screen: the switch that turns the bar on (it can
// only be turned off in a session without bar support), and while the bar is on the edge, the
// monitor (a configured monitor that is not connected stays listed as disconnected) and a button
// that opens the bar. Every choice goes to the desktop controller; the controls show only what
// the host reports, so a failed change shows the values in force and the error below. Disabled
// while a change is saved. Rebuilt on every notification of `desktop`, which must outlive it.
// Main thread only.
class DesktopSettings : public Gtk::Box {
 public:
  DesktopSettings(DesktopController& desktop, const WindowLanguage& language);
  ~DesktopSettings() override;

  // The monitor choices: (value, label) pairs, "Automatic" first.
  static std::vector<std::pair<std::string, std::string>> monitorChoices(
      const DesktopController& desktop, const WindowLanguage& language);

 private:
  void _rebuild();

  DesktopController& _desktop;
  WindowLanguage _language;
  Gtk::Label _heading;
  Gtk::Label _intro;
  Gtk::Box _card{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box _switchRow{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label _switchLabel;
  Gtk::Switch _enable;
  Gtk::Label _unavailable;
  Gtk::Box _details{Gtk::ORIENTATION_VERTICAL, 12};
  // Rebuilt whole when its key changes, so that it shows the host's value after every change.
  std::unique_ptr<Gtk::ComboBoxText> _edge;
  std::string _edgeKey;
  std::unique_ptr<Gtk::ComboBoxText> _monitor;
  std::string _monitorKey;
  Gtk::Label _edgeLabel;
  Gtk::Label _monitorLabel;
  Gtk::Label _note;
  Gtk::Button _open;
  Gtk::Label _error;
  bool _updating = false;
  Subscription _listener;
};

}  // namespace pelmora
