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
  _warning.set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
  _warning.set_pixel_size(18);
  _warning.set_valign(Gtk::ALIGN_CENTER);
  hideFromScreenReaders(_warning);
  for (Gtk::Label* label : {&_skipped, &_skippedNames}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->get_style_context()->add_class("sync-status-text");
    styleText(*label, TextStyle::Status);
  }
  _skippedNames.set_selectable(true);
  _skippedNames.set_can_focus(false);
  _skippedRow.pack_start(_warning, false, false);
  _skippedRow.pack_start(_skipped, true, true);
  _skipping.pack_start(_skippedRow, false, false);
  _skipping.pack_start(_skippedNames, false, false);
  _skipping.set_no_show_all(true);
  _pendingRow.pack_start(_cloudOff, false, false);
  _pendingRow.pack_start(_pending, true, true);
  _failure.pack_start(_pendingRow, false, false);
  _failure.pack_start(_error, false, false);
  _failure.set_no_show_all(true);
  pack_start(_progress, false, false);
  pack_start(_failure, false, false);
  pack_start(_skipping, false, false);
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
  const std::vector<std::string> skipped = progress || !_controller.connection()
                                               ? std::vector<std::string>()
                                               : _controller.skippedPackets();
  if (!skipped.empty()) {
    _skipped.set_text(_language.trn("{count} damaged file in the shared folder is skipped.",
                                    "{count} damaged files in the shared folder are skipped.",
                                    skipped.size()));
    std::string names;
    for (const std::string& name : skipped) names += (names.empty() ? "" : "\n") + name;
    _skippedNames.set_text(names);
    _skippedRow.show_all();
    _skippedNames.set_visible(_showError);
  }
  _skipping.set_visible(!skipped.empty());
  set_visible(progress || failure || !skipped.empty());
}

}  // namespace pelmora
