// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "toolkit/failure.h"
#include "toolkit/task.h"

namespace pelmora::testing {

// The failure a task ends with, or none when it succeeds.
template <class T>
std::optional<Failure> failureOf(Task<T> task) {
  try {
    blockOn(std::move(task));
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

// A task started now whose outcome is looked at later, while the test drives the clock.
template <class T>
struct Started {
  bool finished = false;
  std::optional<T> value;
  std::exception_ptr failure;
};

template <class T>
std::shared_ptr<Started<T>> start(Task<T> task) {
  auto state = std::make_shared<Started<T>>();
  detail::runDetached<T>(std::move(task), [state](detail::TaskResult<T>& result) {
    state->finished = true;
    try {
      state->value = result.take();
    } catch (...) {
      state->failure = std::current_exception();
    }
  });
  return state;
}

inline std::string messageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Failure& f) {
    return f.message();
  } catch (...) {
    return "not a Failure";
  }
}

}  // namespace pelmora::testing
