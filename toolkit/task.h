// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace pelmora {

template <class T = void>
class Task;

namespace detail {

template <class T>
struct TaskResult {
  std::variant<std::monostate, T, std::exception_ptr> value;
  void return_value(T v) { value.template emplace<1>(std::move(v)); }
  T take() {
    if (auto* e = std::get_if<2>(&value)) std::rethrow_exception(*e);
    return std::move(std::get<1>(value));
  }
  void fail(std::exception_ptr e) { value.template emplace<2>(std::move(e)); }
};

template <>
struct TaskResult<void> {
  std::exception_ptr error;
  void return_void() {}
  void take() {
    if (error) std::rethrow_exception(error);
  }
  void fail(std::exception_ptr e) { error = std::move(e); }
};

template <class T>
struct TaskPromise : TaskResult<T> {
  std::coroutine_handle<> continuation;

  Task<T> get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<TaskPromise> h) noexcept {
      auto next = h.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() { this->fail(std::current_exception()); }
};

}  // namespace detail

// A lazy coroutine yielding T. It starts when awaited (or handed to detach/blockOn) and owns its
// frame. `co_await task` gives the result or rethrows the task's exception. Every asynchronous
// wait in this library (workers, timers, channels, completions) resumes on the default GLib main
// context, so a chain of tasks started on the main loop always continues there.
// Tasks are move-only and are used on the main thread only.
template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using value_type = T;

  Task() = default;
  explicit Task(std::coroutine_handle<promise_type> h) : _handle(h) {}
  Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (_handle) _handle.destroy();
      _handle = std::exchange(other._handle, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (_handle) _handle.destroy();
  }

  bool valid() const { return static_cast<bool>(_handle); }

  auto operator co_await() && noexcept {
    struct Awaiter {
      std::coroutine_handle<promise_type> handle;
      bool await_ready() noexcept { return !handle || handle.done(); }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle.promise().continuation = awaiting;
        return handle;
      }
      T await_resume() { return handle.promise().take(); }
    };
    return Awaiter{_handle};
  }

 private:
  std::coroutine_handle<promise_type> _handle;
};

template <class T>
Task<T> detail::TaskPromise<T>::get_return_object() {
  return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

namespace detail {

// A self-destroying coroutine used to run a task without an awaiting coroutine.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

void reportUnhandled(std::exception_ptr failure) noexcept;
void iterateMainContextOnce();

template <class T>
Detached runDetached(Task<T> task, std::function<void(TaskResult<T>&)> done) {
  TaskResult<T> result;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      result.return_value(co_await std::move(task));
    }
  } catch (...) {
    result.fail(std::current_exception());
  }
  done(result);
}

}  // namespace detail

// Receives exceptions that escape detached tasks. The default reports a critical GLib warning
// without any message text (messages may quote user data). Returns the previous handler.
using UnhandledFailureHandler = std::function<void(std::exception_ptr)>;
UnhandledFailureHandler setUnhandledFailureHandler(UnhandledFailureHandler handler);

// Starts `task` now and lets it run to completion on its own.
inline void detach(Task<void> task) {
  detail::runDetached<void>(std::move(task), [](detail::TaskResult<void>& r) {
    if (r.error) detail::reportUnhandled(r.error);
  });
}

// Runs `task` to completion by iterating the default GLib main context, and returns its result
// or rethrows its failure. Only for the top level of a program or a test, on the thread that owns
// the default main context; never from inside a running task or main-loop callback.
template <class T>
T blockOn(Task<T> task) {
  bool finished = false;
  detail::TaskResult<T> outcome;
  detail::runDetached<T>(std::move(task), [&](detail::TaskResult<T>& r) {
    outcome = std::move(r);
    finished = true;
  });
  while (!finished) detail::iterateMainContextOnce();
  return outcome.take();
}

}  // namespace pelmora
