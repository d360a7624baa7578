// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/clock.h"
#include "toolkit/failure.h"
#include "toolkit/task.h"

namespace pelmora {

namespace detail {

template <class T>
struct TimeoutState {
  bool finished = false;
  TaskResult<T> result;
  std::coroutine_handle<> waiter;
  std::unique_ptr<Timer> timer;

  void finish() {
    finished = true;
    timer.reset();
    if (auto w = std::exchange(waiter, {})) w.resume();
  }
};

}  // namespace detail

// Awaits `task`, but fails with Failure(Timeout, message) when it has not completed within
// `limit` on `clock`. The inner work is not cancelled: it goes on, and its late result or
// failure is dropped. Main thread only.
template <class T>
Task<T> withTimeout(Task<T> task, Clock& clock, std::chrono::milliseconds limit,
                    std::string message) {
  auto state = std::make_shared<detail::TimeoutState<T>>();
  state->timer = clock.startTimer(limit, [state, message = std::move(message)] {
    if (state->finished) return;
    state->result.fail(std::make_exception_ptr(Failure::timeout(message)));
    state->finish();
  });
  detail::runDetached<T>(std::move(task), [state](detail::TaskResult<T>& r) {
    if (state->finished) return;
    state->result = std::move(r);
    state->finish();
  });
  struct Awaiter {
    std::shared_ptr<detail::TimeoutState<T>> state;
    bool await_ready() const noexcept { return state->finished; }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    T await_resume() { return state->result.take(); }
  };
  Awaiter awaiter{state};
  co_return co_await awaiter;
}

}  // namespace pelmora
