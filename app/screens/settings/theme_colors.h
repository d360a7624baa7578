// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <string>

#include "app/config/window_language.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/task.h"

namespace pelmora {

class NotesController;

// The colour block of the settings: the "Custom colors" switch ("custom-colors") and, while it
// is on, a button per theme ("palette-light", "palette-dark") that opens the palette dialog.
// What the dialog answers is written over the stored colours of that theme only. Disabled while
// the controller is not ready or busy; `update` reads the controller again. `controller` must
// outlive the block. Main thread only.
class ThemeColors : public Gtk::Box {
 public:
  ThemeColors(NotesController& controller, const WindowLanguage& language);

  void update();
  // Opens the palette of `mode` and stores its answer.
  Task<void> editPalette(std::string mode);

 private:
  Task<void> _setCustom(bool on);

  NotesController& _controller;
  WindowLanguage _language;
  bool _updating = false;
  Gtk::Box _row{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label _label;
  Gtk::Switch _switch;
  Gtk::Box _buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _light;
  Gtk::Button _dark;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
