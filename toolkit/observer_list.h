// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/subscription.h"

namespace pelmora {

// Callbacks that are told about something, each registered through a Subscription. notify()
// calls them in registration order; callbacks added or removed during notify() take effect for
// the next notify() (a removed one is not called any more). A Subscription may outlive the list.
// Main thread only.
template <class... Args>
class ObserverList {
 public:
  using Callback = std::function<void(Args...)>;

  Subscription add(Callback callback) {
    std::uint64_t id = ++_state->nextId;
    _state->entries.push_back({id, std::make_shared<Callback>(std::move(callback))});
    return Subscription([weak = std::weak_ptr<State>(_state), id] {
      if (auto state = weak.lock())
        std::erase_if(state->entries, [id](auto& e) { return e.id == id; });
    });
  }

  void notify(Args... args) {
    auto snapshot = _state->entries;
    for (const auto& entry : snapshot) {
      bool stillThere = false;
      for (const auto& e : _state->entries) stillThere = stillThere || e.id == entry.id;
      if (stillThere) (*entry.callback)(args...);
    }
  }

  bool empty() const { return _state->entries.empty(); }
  void clear() { _state->entries.clear(); }

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Callback> callback;
  };
  struct State {
    std::uint64_t nextId = 0;
    std::vector<Entry> entries;
  };
  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace pelmora
