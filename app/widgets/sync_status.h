// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <string>

#include "app/config/window_language.h"
#include "app/widgets/sync_progress_view.h"
#include "toolkit/clock.h"
#include "toolkit/subscription.h"

namespace pelmora {

class NotesController;

// The sync state under a screen's title: with `showProgress` the running sync's progress;
// otherwise, after a failed sync while connected and idle, a cloud-off symbol with "Sync
// pending. You can keep editing locally." and, with `showError`, the failure text below it,
// selectable so the user can copy it; nothing in every other case. While connected and not
// showing progress, damaged files that syncs skip add a warning with their number and, with
// `showError`, their names. `controller` and `clock` must outlive it. Main thread only.
class SyncStatus : public Gtk::Box {
 public:
  SyncStatus(NotesController& controller, const WindowLanguage& language, Clock& clock,
             bool showError, bool showProgress);

  SyncProgressView& progress() { return _progress; }
  Gtk::Label& pendingText() { return _pending; }
  Gtk::Label& errorText() { return _error; }
  Gtk::Label& skippedText() { return _skipped; }
  Gtk::Label& skippedNames() { return _skippedNames; }

 private:
  void _update();

  NotesController& _controller;
  WindowLanguage _language;
  bool _showError;
  bool _showProgress;
  SyncProgressView _progress;
  Gtk::Box _failure{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box _pendingRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image _cloudOff;
  Gtk::Label _pending;
  Gtk::Label _error;
  Gtk::Box _skipping{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box _skippedRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image _warning;
  Gtk::Label _skipped;
  Gtk::Label _skippedNames;
  Subscription _listener;
};

}  // namespace pelmora
