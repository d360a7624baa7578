// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <memory>
#include <string>

#include "app/config/window_language.h"
#include "toolkit/clock.h"
#include "toolkit/subscription.h"

namespace pelmora {

class NotesController;

// The running sync's phase and step count above a progress bar; nothing while no sync reports
// progress. Compact: the label on one line, cut with an ellipsis, and the counts beside it.
// The bar fills to done / total when the phase counts steps and pulses otherwise; it is
// announced with the full text. Follows the controller on every notification; `controller` and
// `clock` must outlive the view. Main thread only.
class SyncProgressView : public Gtk::Box {
 public:
  static constexpr std::chrono::milliseconds pulseInterval{100};

  SyncProgressView(NotesController& controller, const WindowLanguage& language, Clock& clock,
                   bool compact);

  // The label with the counts, as it is announced; empty while hidden.
  std::string fullText() const { return _fullText; }
  Gtk::ProgressBar& bar() { return _bar; }
  bool pulsing() const { return static_cast<bool>(_pulse); }

 private:
  void _update();

  NotesController& _controller;
  WindowLanguage _language;
  Clock& _clock;
  bool _compact;
  std::string _fullText;
  Gtk::Box _row{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label _label;
  Gtk::Label _counts;
  Gtk::ProgressBar _bar;
  std::unique_ptr<Timer> _pulse;
  Subscription _listener;
};

}  // namespace pelmora
