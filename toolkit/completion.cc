// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/completion.h"

#include "toolkit/main_context.h"

namespace pelmora {

struct Completion::State {
  bool signalled = false;
  bool alive = true;
  std::vector<std::coroutine_handle<>> waiters;
};

Completion::Completion() : _state(std::make_shared<State>()) {}

Completion::~Completion() {
  _state->alive = false;
  _state->waiters.clear();
}

void Completion::signal() {
  _state->signalled = true;
  auto waiters = std::move(_state->waiters);
  _state->waiters.clear();
  for (auto waiter : waiters) {
    postToMainContext([state = _state, waiter] {
      if (state->alive) waiter.resume();
    });
  }
}

void Completion::reset() {
  _state->signalled = false;
}

bool Completion::signalled() const {
  return _state->signalled;
}

Task<void> Completion::wait() {
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->signalled; }
    void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
    void await_resume() const noexcept {}
  };
  Awaiter awaiter{_state};
  co_await awaiter;
}

}  // namespace pelmora
