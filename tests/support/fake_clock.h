// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/clock.h"

namespace pelmora {

// A clock for tests: time stands still until advance() moves it. advance() fires every timer that
// falls due on the way, in order of due time (ties in the order the timers were started), with
// the clock set to each timer's due time while it fires, and lets the default main context run
// what became ready (resumed coroutines, posted callbacks) before and after each timer.
class FakeClock final : public Clock {
 public:
  // Starts at 2026-01-05T09:00:00Z (a Monday) unless told otherwise.
  FakeClock();
  explicit FakeClock(std::chrono::system_clock::time_point utc);
  ~FakeClock() override;

  std::chrono::system_clock::time_point nowUtc() const override { return _utc; }
  std::chrono::steady_clock::time_point monotonic() const override { return _monotonic; }
  std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire,
                                    bool periodic = false) override;

  void advance(std::chrono::milliseconds delta);
  // Moves only the wall clock (a time-zone or date change); timers are not affected.
  void setUtc(std::chrono::system_clock::time_point utc) { _utc = utc; }
  // Number of timers that are still scheduled.
  std::size_t pendingTimers() const;
  // Runs what is ready on the default main context, without advancing time.
  static void drainMainContext();

 private:
  struct Entry;
  class FakeTimer;
  std::chrono::system_clock::time_point _utc;
  std::chrono::steady_clock::time_point _monotonic;
  std::uint64_t _sequence = 0;
  std::vector<std::shared_ptr<Entry>> _entries;
};

}  // namespace pelmora
