// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/sync_status.h"

#include "app/services/notes_controller.h"
#include "app/services/sync_status.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/widget_styles.h"

namespace pelmora {

SyncStatus::SyncStatus(NotesController& controller, const WindowLanguage& language, Clock& clock,
                       bool showError, bool showProgress)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      _controller(controller),
      _language(language),
      _showError(showError),
      _showProgress(showProgress),
      _progress(controller, language, clock, false) {
  WidgetStyles::install();
  nameControl(*this, "sync-status");
  set_no_show_all(true);
  _cloudOff.set_from_icon_name("network-offline-symbolic", Gtk::ICON_SIZE_BUTTON);
  _cloudOff.set_pixel_size(18);
  _cloudOff.set_valign(Gtk::ALIGN_CENTER);
  hideFromScreenReaders(_cloudOff);  // the text beside it says it
  _pending.set_xalign(0);
  _pending.set_line_wrap(true);
  _pending.get_style_context()->add_class("sync-status-text");
  styleText(_pending, TextStyle::Status);
  _error.set_xalign(0);
  _error.set_line_wrap(true);
  _error.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  _error.set_selectable(true);
  _error.set_can_focus(false);
  _error.get_style_context()->add_class("sync-status-text");
  styleText(_error, TextStyle::Status);
  _pendingRow.pack_start(_cloudOff, false, false);
  _pendingRow.pack_start(_pending, true, true);
  _failure.pack_start(_pendingRow, false, false);
  _failure.pack_start(_error, false, false);
  _failure.set_no_show_all(true);
  pack_start(_progress, false, false);
  pack_start(_failure, false, false);
  _listener = _controller.addListener([this] { _update(); });
  _update();
}

void SyncStatus::_update() {
  const bool progress = _showProgress && _controller.syncProgress().has_value();
  const bool failure = !progress && _controller.connection() &&
                       _controller.syncError().has_value() && !_controller.syncing();
  _progress.set_visible(progress);
  if (failure) {
    _pending.set_text(syncTooltip(_language.code(), _controller));
    _error.set_text(workspaceErrorText(_language.code(), *_controller.syncError()));
    _pendingRow.show_all();
    _error.set_visible(_showError);
  }
  _failure.set_visible(failure);
  set_visible(progress || failure);
}

}  // namespace pelmora
