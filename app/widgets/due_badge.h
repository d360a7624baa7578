// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/config/window_language.h"
#include "app/models/due_status.h"
#include "toolkit/clock.h"
#include "toolkit/lifecycle_state.h"
#include "toolkit/subscription.h"

namespace pelmora {

// Shows whether a task is due, due today, overdue or completed, with the due day in the
// language's compact date form. While it is on screen it keeps a timer for the next local
// midnight and redraws when it fires and when the application comes back to the foreground, so
// "Due today" turns into "Overdue" without the user doing anything. The timer ends when the
// badge leaves the screen. `clock` must outlive the badge. Main thread only.
class DueBadge : public Gtk::Box {
 public:
  // Registers an observer of the application's lifecycle (AppContext::observeLifecycle).
  using LifecycleFeed = std::function<Subscription(std::function<void(LifecycleState)>)>;

  DueBadge(const WindowLanguage& language, Clock& clock, LifecycleFeed lifecycle = {});

  // `dueDate` is a calendar-date text.
  void set(std::string dueDate, bool done);

  DueStatus status() const { return _status; }
  std::string text() const { return _text.get_text().raw(); }
  std::string iconName() const;
  bool timerRunning() const { return static_cast<bool>(_midnight); }

  // The time from `now` to the start of the next local day.
  static std::chrono::milliseconds untilMidnight(std::chrono::system_clock::time_point now);

 protected:
  void on_map() override;
  void on_unmap() override;

 private:
  void _refresh();
  void _startTimer();
  void _onLifecycle(LifecycleState state);

  WindowLanguage _language;
  Clock& _clock;
  std::string _dueDate;
  bool _done = false;
  DueStatus _status = DueStatus::upcoming;
  Gtk::Image _icon;
  Gtk::Label _text;
  std::unique_ptr<Timer> _midnight;
  Subscription _lifecycle;
};

}  // namespace pelmora
