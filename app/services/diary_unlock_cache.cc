// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/diary_unlock_cache.h"

#include <algorithm>

namespace pelmora {

DiaryUnlockCache::DiaryUnlockCache(Clock& clock) : _clock(clock) {}

DiaryUnlockCache::~DiaryUnlockCache() {
  _expiry.reset();
  if (_session) _session->destroy();
}

void DiaryUnlockCache::remember(const DiarySession& session) {
  DiarySession kept = session.copy();
  if (_session) _session->destroy();
  _session.emplace(std::move(kept));
  _rememberedAt = _clock.monotonic();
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
  _notify();
}

void DiaryUnlockCache::onLifecycleState(AppLifecycleState state) {
  if (!_observing) return;
  switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
      clear();
      break;
    case AppLifecycleState::resumed:
    case AppLifecycleState::inactive:
      break;
  }
}

DiaryUnlockCache::ListenerId DiaryUnlockCache::addListener(std::function<void()> listener) {
  const ListenerId id = _nextListener++;
  _listeners.emplace_back(id, std::move(listener));
  return id;
}

void DiaryUnlockCache::removeListener(ListenerId id) {
  std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void DiaryUnlockCache::_notify() {
  // Listeners may add or remove listeners; a listener removed by an earlier one is not called.
  std::vector<ListenerId> ids;
  for (const auto& entry : _listeners) ids.push_back(entry.first);
  for (ListenerId id : ids) {
    const auto it = std::find_if(_listeners.begin(), _listeners.end(),
                                 [id](const auto& entry) { return entry.first == id; });
    if (it == _listeners.end()) continue;
    auto listener = it->second;  // the vector may reallocate while it runs
    listener();
  }
}

}  // namespace pelmora
