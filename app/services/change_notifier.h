// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pelmora {

// A list of listeners that are all called on notifyListeners(). A listener may add or remove
// listeners (itself included) while it runs: a removed listener is not called any more, a listener
// added during a notification is called from the next one on. Main thread only.
class ChangeNotifier {
 public:
  using ListenerId = std::uint64_t;

  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);
  void notifyListeners();
  std::size_t listenerCount() const { return _listeners.size(); }

 private:
  ListenerId _nextId = 1;
  std::vector<std::pair<ListenerId, std::function<void()>>> _listeners;
};

}  // namespace pelmora
