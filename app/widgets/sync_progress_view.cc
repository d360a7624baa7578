// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/sync_progress_view.h"

#include "app/services/notes_controller.h"
#include "app/services/sync_status.h"
#include "app/widgets/kit/control_name.h"

namespace pelmora {

SyncProgressView::SyncProgressView(NotesController& controller, const WindowLanguage& language,
                                   Clock& clock, bool compact)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6),
      _controller(controller),
      _language(language),
      _clock(clock),
      _compact(compact) {
  nameControl(*this, "sync-progress");
  set_no_show_all(true);
  _label.set_xalign(0);
  if (_compact) {
    _label.set_ellipsize(Pango::ELLIPSIZE_END);
    _label.set_single_line_mode(true);
  } else {
    _label.set_line_wrap(true);
  }
  _row.pack_start(_label, _compact, true);
  _row.pack_start(_counts, false, false);
  _bar.set_pulse_step(0.1);
  pack_start(_row, false, false);
  pack_start(_bar, false, false);
  _listener = _controller.addListener([this] { _update(); });
  _update();
}

void SyncProgressView::_update() {
  const std::optional<SyncProgress>& progress = _controller.syncProgress();
  if (!progress) {
    _fullText.clear();
    _pulse.reset();
    hide();
    return;
  }
  const std::string label = syncPhaseLabel(_language.code(), progress->phase);
  const std::string counts = progress->total == 0 ? std::string()
                                                  : " " + std::to_string(progress->done) + " / " +
                                                        std::to_string(progress->total);
  _fullText = label + counts;
  _label.set_text(_compact ? label : _fullText);
  _counts.set_text(counts);
  _counts.set_visible(_compact && !counts.empty());
  _label.show();
  _row.show();
  setAccessibleName(_bar, _fullText);
  if (progress->total >= 1) {
    _pulse.reset();
    _bar.set_fraction(
        std::min(1.0, static_cast<double>(progress->done) / static_cast<double>(progress->total)));
  } else if (!_pulse) {
    _bar.pulse();
    _pulse = _clock.startTimer(
        pulseInterval, [this] { _bar.pulse(); }, true);
  }
  _bar.show();
  show();
}

}  // namespace pelmora
