// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/sync_button.h"

#include "app/services/notes_controller.h"
#include "app/services/sync_status.h"

namespace pelmora {
namespace {

Task<void> syncByHand(NotesController& controller) {
  // The outcome shows through the controller's state (syncError, syncing).
  co_await controller.sync(false);
}

}  // namespace

SyncButton::SyncButton(NotesController& controller, std::string language, Clock& clock)
    : _controller(controller), _language(std::move(language)), _icon(clock) {
  set_name("sync-button");
  get_style_context()->add_class("flat");
  get_style_context()->add_class("circular");
  add(_icon);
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
  set_tooltip_text(storageConnectionLabel(_language, _controller) + "\n" +
                   syncTooltip(_language, _controller));
  set_sensitive(!_controller.busy() && !_controller.syncing());
}

}  // namespace pelmora
