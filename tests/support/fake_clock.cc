// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fake_clock.h"

#include <glib.h>

#include <algorithm>

namespace pelmora {

using namespace std::chrono;

struct FakeClock::Entry {
  steady_clock::time_point due;
  milliseconds interval;
  bool periodic;
  std::uint64_t sequence;
  std::function<void()> fire;
  bool cancelled = false;
};

class FakeClock::FakeTimer final : public Timer {
 public:
  explicit FakeTimer(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
  ~FakeTimer() override { cancel(); }
  void cancel() override { _entry->cancelled = true; }

 private:
  std::shared_ptr<Entry> _entry;
};

FakeClock::FakeClock() : FakeClock(sys_days{2026y / January / 5} + 9h) {}

FakeClock::FakeClock(system_clock::time_point utc)
    : _utc(utc), _monotonic(steady_clock::time_point{} + hours(1000)) {}

FakeClock::~FakeClock() = default;

std::unique_ptr<Timer> FakeClock::startTimer(milliseconds delay, std::function<void()> fire,
                                             bool periodic) {
  auto entry = std::make_shared<Entry>(Entry{_monotonic + std::max(delay, milliseconds(0)),
                                             std::max(delay, milliseconds(1)), periodic,
                                             ++_sequence, std::move(fire)});
  _entries.push_back(entry);
  return std::make_unique<FakeTimer>(std::move(entry));
}

void FakeClock::drainMainContext() {
  // Only at the top level: iterating from inside a dispatch would run callbacks re-entrantly.
  if (g_main_depth() > 0) return;
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

std::size_t FakeClock::pendingTimers() const {
  return static_cast<std::size_t>(
      std::count_if(_entries.begin(), _entries.end(), [](const auto& e) { return !e->cancelled; }));
}

void FakeClock::advance(milliseconds delta) {
  const steady_clock::time_point target = _monotonic + delta;
  drainMainContext();
  for (;;) {
    std::erase_if(_entries, [](const auto& e) { return e->cancelled; });
    auto next =
        std::min_element(_entries.begin(), _entries.end(), [](const auto& a, const auto& b) {
          return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
        });
    if (next == _entries.end() || (*next)->due > target) break;
    std::shared_ptr<Entry> entry = *next;  // keeps it alive if the callback drops its timer
    _utc += duration_cast<system_clock::duration>(entry->due - _monotonic);
    _monotonic = entry->due;
    if (entry->periodic) {
      entry->due += entry->interval;
      entry->sequence = ++_sequence;
    } else {
      entry->cancelled = true;
    }
    auto fire = entry->fire;  // the callback may cancel and destroy its own timer
    fire();
    drainMainContext();
  }
  _utc += duration_cast<system_clock::duration>(target - _monotonic);
  _monotonic = target;
  drainMainContext();
}

}  // namespace pelmora
