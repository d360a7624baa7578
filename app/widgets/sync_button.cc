// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/sync_button.h"

#include "app/services/notes_controller.h"
#include "app/services/sync_status.h"
#include "app/widgets/kit/control_name.h"

namespace pelmora {
namespace {

Task<void> syncByHand(NotesController& controller) {
  // The outcome shows through the controller's state (syncError, syncing).
  co_await controller.sync(false);
}

}  // namespace

SyncButton::SyncButton(NotesController& controller, const WindowLanguage& language, Clock& clock)
    : _controller(controller), _language(language), _icon(clock) {
  nameControl(*this, "sync-button", _language.tr("Sync now"));
  get_style_context()->add_class("flat");
  get_style_context()->add_class("circular");
  add(_icon);
  // Screens show the button on its own while connected (show, not show_all), so the icon must
  // be shown already or the button is an empty pill.
  _icon.show();
  _listener = _controller.addListener([this] { _update(); });
  _update();
}

void SyncButton::on_clicked() {
  Gtk::Button::on_clicked();
  if (_controller.busy() || _controller.syncing()) return;
  detach(syncByHand(_controller));
}

void SyncButton::_update() {
  _icon.set(_controller.syncing(), _controller.syncError().has_value());
  set_tooltip_text(storageConnectionLabel(_language.code(), _controller) + "\n" +
                   syncTooltip(_language.code(), _controller));
  set_sensitive(!_controller.busy() && !_controller.syncing());
}

}  // namespace pelmora
