// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include <chrono>
#include <memory>
#include <string>

#include "toolkit/clock.h"

namespace pelmora {

// The transient message at the bottom of a window: it slides in, stays `kShownFor` and goes by
// itself; a new message replaces the one shown and starts the time again. It never takes the
// keyboard focus and lets clicks through while hidden; screen readers hear it as a notification.
// The window root owns one and places it as an overlay. `clock` must outlive it. Main thread only.
class MessageBar : public Gtk::Revealer {
 public:
  static constexpr std::chrono::milliseconds kShownFor{4000};

  explicit MessageBar(Clock& clock);

  void present(const std::string& text);
  // The text shown, empty while hidden.
  std::string text() const;

 private:
  Clock& _clock;
  Gtk::Box _frame{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label _label;
  std::unique_ptr<Timer> _timer;
};

}  // namespace pelmora
