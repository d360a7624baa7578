// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/diary_unlock_cache.h"

#include <utility>

namespace pelmora {

DiaryUnlockCache::DiaryUnlockCache(Clock& clock, LifecycleFeed lifecycle)
    : _clock(clock), _lifecycleFeed(std::move(lifecycle)) {}

DiaryUnlockCache::~DiaryUnlockCache() {
  _expiry.reset();
  if (_session) _session->destroy();
}

void DiaryUnlockCache::remember(const DiarySession& session) {
  DiarySession kept = session.copy();
  if (_session) _session->destroy();
  _session.emplace(std::move(kept));
  _rememberedAt = _clock.monotonic();
  if (!_observing && _lifecycleFeed)
    _lifecycle = _lifecycleFeed([this](LifecycleState state) { onLifecycleState(state); });
  _observing = true;
  _expiry = _clock.startTimer(std::chrono::duration_cast<std::chrono::milliseconds>(unlockPeriod),
                              [this] { clear(); });
}

bool DiaryUnlockCache::active() const {
  if (!_session || !_session->valid() || !_rememberedAt) return false;
  return _clock.monotonic() - *_rememberedAt < unlockPeriod;
}

std::optional<DiarySession> DiaryUnlockCache::borrow(const Value& envelope) const {
  if (!active()) return std::nullopt;
  const Value* entryId = envelope.get("entryId");
  const Value* salt = envelope.get("salt");
  if (!entryId || !salt || entryId->ifString() == nullptr || salt->ifString() == nullptr)
    return std::nullopt;
  if (entryId->asString() != _session->entryId() || salt->asString() != _session->salt())
    return std::nullopt;
  return _session->copy();
}

void DiaryUnlockCache::clear() {
  // Resetting the timer is safe from inside its own callback.
  _expiry.reset();
  if (_session) _session->destroy();
  _session.reset();
  _rememberedAt.reset();
  _listeners.notify();
}

void DiaryUnlockCache::onLifecycleState(LifecycleState state) {
  if (!_observing) return;
  switch (state) {
    case LifecycleState::Hidden:
    case LifecycleState::Paused:
    case LifecycleState::Detached:
      clear();
      break;
    case LifecycleState::Resumed:
    case LifecycleState::Inactive:
      break;
  }
}

Subscription DiaryUnlockCache::addListener(std::function<void()> listener) {
  return _listeners.add(std::move(listener));
}

}  // namespace pelmora
