// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/services/diary_session.h"
#include "toolkit/clock.h"
#include "toolkit/lifecycle_state.h"
#include "toolkit/observer_list.h"
#include "toolkit/subscription.h"
#include "toolkit/value.h"

namespace pelmora {

// Keeps one unlocked diary key for at most 300 seconds, so that leaving the diary and coming back
// does not ask for the password again. Holds its own copy of the key and wipes it on clear(),
// on the next remember() and when destroyed. A change notifier that notifies only on clear(),
// which also runs when the 300-second timer fires and, once a session was remembered, when the
// application becomes hidden, paused or detached. All time comes from `clock`, which must
// outlive the cache. Main thread only.
class DiaryUnlockCache {
 public:
  static constexpr std::chrono::seconds unlockPeriod{300};
  // Registers an observer of the application's lifecycle (AppContext::observeLifecycle).
  using LifecycleFeed = std::function<Subscription(std::function<void(LifecycleState)>)>;

  // `lifecycle` is subscribed to at the first remember() and kept from then on; without it the
  // owner passes the states to onLifecycleState() itself.
  explicit DiaryUnlockCache(Clock& clock, LifecycleFeed lifecycle = {});
  ~DiaryUnlockCache();
  DiaryUnlockCache(const DiaryUnlockCache&) = delete;
  DiaryUnlockCache& operator=(const DiaryUnlockCache&) = delete;

  // Wipes the present session, keeps a copy of `session`, restarts the stopwatch and the
  // 300-second expiry timer and starts reacting to lifecycle changes. Does not notify. Throws a
  // state Failure when `session` was already destroyed (the cache is then unchanged).
  void remember(const DiarySession& session);

  // A session is held and less than 300 seconds have passed since it was remembered.
  bool active() const;

  // A copy of the kept session when active() and it belongs to the envelope's "entryId" and
  // "salt"; none otherwise. The caller wipes the copy when done with it.
  std::optional<DiarySession> borrow(const Value& envelope) const;

  // Cancels the timer, wipes and drops the session, stops the stopwatch, then notifies.
  void clear();

  // The application's lifecycle: hidden, paused and detached clear() the cache once it has
  // remembered a session; the other states change nothing.
  void onLifecycleState(LifecycleState state);
  // Whether lifecycle changes are acted on (from the first remember() on).
  bool observing() const { return _observing; }

  // `listener` runs after every clear() for as long as the subscription is kept.
  Subscription addListener(std::function<void()> listener);

 private:
  Clock& _clock;
  LifecycleFeed _lifecycleFeed;
  Subscription _lifecycle;
  std::optional<DiarySession> _session;
  std::unique_ptr<Timer> _expiry;
  std::optional<std::chrono::steady_clock::time_point> _rememberedAt;
  bool _observing = false;
  ObserverList<> _listeners;
};

}  // namespace pelmora
