// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "toolkit/task.h"

namespace pelmora {

// A running one-shot or periodic timer. Destroying it cancels it; it may be destroyed from
// inside its own callback.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void cancel() = 0;
};

// The one source of time for the application logic: wall-clock UTC, a monotonic stopwatch and
// timers that fire on the main context. Production code uses Clock::system(); tests inject a
// FakeClock and advance it. Main thread only (nowUtc and monotonic may be read anywhere).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point nowUtc() const = 0;
  virtual std::chrono::steady_clock::time_point monotonic() const = 0;
  // Calls `fire` once after `delay`, or every `delay` when `periodic`, until the timer is
  // cancelled or destroyed.
  virtual std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                            std::function<void()> fire, bool periodic = false) = 0;

  // Completes after `delay`.
  Task<void> sleep(std::chrono::milliseconds delay);

  static Clock& system();
};

}  // namespace pelmora
