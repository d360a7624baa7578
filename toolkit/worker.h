// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "toolkit/main_context.h"
#include "toolkit/task.h"

namespace pelmora {

namespace detail {

// Runs `body` at once on a worker thread called `name`: one that waits for work, or a new one.
// Worker threads are reused and all joined when the process shuts down.
void runOnWorkerThread(std::string name, std::function<void()> body);

template <class R>
struct WorkerState {
  std::variant<std::monostate, std::conditional_t<std::is_void_v<R>, std::monostate, R>,
               std::exception_ptr>
      outcome;
  std::coroutine_handle<> waiter;
  // Set by the worker once `outcome` is written, read by the main thread before it reads it. The
  // main loop's own hand-over orders the two already, but through GLib's locks, which thread
  // checkers cannot see; this pair states the order in code they can.
  std::atomic<bool> reported{false};
};

}  // namespace detail

// The debug name of the worker thread that calls it; empty on other threads. The operating
// system's thread name is cut to 15 bytes; this is the full name.
const std::string& currentWorkerName();

// Runs `fn()` on a worker thread named `threadName` and resumes the awaiting coroutine on
// the main context with its result, or rethrows what `fn` threw. `fn` is moved to the worker:
// capture copies, never references or a raw `this` that may be gone. The result is moved back.
template <class F>
auto runInWorker(F fn, std::string threadName) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  struct Awaiter {
    F fn;
    std::string name;
    std::shared_ptr<detail::WorkerState<R>> state = std::make_shared<detail::WorkerState<R>>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      state->waiter = h;
      // std::function needs a copyable target; F may be move-only, so the work is shared.
      auto work = std::make_shared<F>(std::move(fn));
      detail::runOnWorkerThread(std::move(name), [state = state, work = std::move(work)]() mutable {
        try {
          if constexpr (std::is_void_v<R>) {
            (*work)();
            state->outcome.template emplace<1>();
          } else {
            state->outcome.template emplace<1>((*work)());
          }
        } catch (...) {
          state->outcome.template emplace<2>(std::current_exception());
        }
        // Free the work and everything it captured (often a whole notebook) here, on the
        // worker, before the main loop is told.
        work.reset();
        state->reported.store(true, std::memory_order_release);
        // The outcome travels with the message and is let go on the main thread, which reads it:
        // a failure, whose reference count the worker would otherwise drop last, is destroyed
        // where it was read.
        postToMainContext([state = std::move(state)] {
          (void)state->reported.load(std::memory_order_acquire);
          state->waiter.resume();
        });
      });
    }
    R await_resume() {
      if (auto* e = std::get_if<2>(&state->outcome)) std::rethrow_exception(*e);
      if constexpr (!std::is_void_v<R>) return std::move(std::get<1>(state->outcome));
    }
  };
  // A named awaiter, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  Awaiter awaiter{std::move(fn), std::move(threadName)};
  co_return co_await awaiter;
}

template <class F>
auto runInWorker(F fn) -> Task<std::invoke_result_t<F>> {
  return runInWorker(std::move(fn), std::string("pelmora-worker"));
}

}  // namespace pelmora
