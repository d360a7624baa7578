// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/button.h>

#include <string>

#include "app/config/window_language.h"
#include "app/widgets/sync_icon.h"
#include "toolkit/clock.h"
#include "toolkit/subscription.h"

namespace pelmora {

class NotesController;

// The icon button that starts a sync by hand. It shows the sync icon for the controller's state,
// says in its tooltip where the notebook is kept and how syncing stands, and is disabled while
// the controller is busy or syncing. Screens show it only while a connection exists. It is named
// "sync-button" and announced as "Sync now"; a screen may give it its own identifier.
// `controller` and `clock` must outlive the button. Main thread only.
class SyncButton : public Gtk::Button {
 public:
  SyncButton(NotesController& controller, const WindowLanguage& language, Clock& clock);

  SyncIcon& icon() { return _icon; }

 protected:
  void on_clicked() override;

 private:
  void _update();

  NotesController& _controller;
  WindowLanguage _language;
  SyncIcon _icon;
  Subscription _listener;
};

}  // namespace pelmora
