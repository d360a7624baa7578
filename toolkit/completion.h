// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <coroutine>
#include <memory>
#include <vector>

#include "toolkit/task.h"

namespace pelmora {

// A signal that any number of coroutines can wait for, e.g. "no operation is pending".
// signal() resumes every waiter later on the main context (never inside the caller); waiting on
// a signalled completion continues at once. reset() makes later waits wait again; waiters that
// were already released are not affected. Main thread only. Destroying a Completion releases
// its pending waiters with nothing: they are never resumed, so owners outlive their waiters.
class Completion {
 public:
  Completion();
  ~Completion();
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  void signal();
  void reset();
  bool signalled() const;
  Task<void> wait();

 private:
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace pelmora
