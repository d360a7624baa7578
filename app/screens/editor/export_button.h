// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/spinner.h>

#include <string>

#include "app/config/window_language.h"
#include "app/screens/editor/attachment_picker.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/task.h"

namespace pelmora {

// What the export buttons share: the symbol `iconName`, which a spinner replaces while an export
// runs (the button disabled meanwhile), and the end of every export: the file offered to `save`,
// "Export failed." on any failure, nothing on cancelling and success. Pressing the button runs
// `_export` unless one is running. Main thread only.
class ExportButton : public Gtk::Button {
 public:
  bool running() const { return _running; }

 protected:
  ExportButton(const WindowLanguage& language, FileSaver save, const char* iconName, int spacing);

  virtual Task<void> _export() = 0;
  void _setRunning(bool running);
  // Offers `bytes` to be saved as `name` unless `failed`, then says "Export failed." when it or
  // the save failed and stops the spinner. Does nothing once `alive` has gone.
  Task<void> _offer(LifetimeGuard::Token alive, bool failed, std::string name, Bytes bytes);

  WindowLanguage _language;
  Gtk::Box _inner;
  LifetimeGuard _lifetime;

 private:
  FileSaver _save;
  bool _running = false;
  Gtk::Image _icon;
  Gtk::Spinner _spinner;
};

}  // namespace pelmora
