// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/change_notifier.h"

#include <algorithm>

namespace pelmora {

ChangeNotifier::ListenerId ChangeNotifier::addListener(std::function<void()> listener) {
  const ListenerId id = _nextId++;
  _listeners.emplace_back(id, std::move(listener));
  return id;
}

void ChangeNotifier::removeListener(ListenerId id) {
  std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void ChangeNotifier::notifyListeners() {
  // Ids, not positions: listeners may change the list while they run.
  std::vector<ListenerId> ids;
  ids.reserve(_listeners.size());
  for (const auto& entry : _listeners) ids.push_back(entry.first);
  for (ListenerId id : ids) {
    auto it = std::find_if(_listeners.begin(), _listeners.end(),
                           [id](const auto& entry) { return entry.first == id; });
    if (it == _listeners.end()) continue;
    auto listener = it->second;  // a copy: the listener may remove itself
    listener();
  }
}

}  // namespace pelmora
