// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <utility>

#include "toolkit/task.h"

namespace pelmora {

namespace detail {
Task<void> releaseInWorker(std::shared_ptr<const void> object);
}  // namespace detail

// Drops the caller's reference to `object` on a worker thread, so that freeing a large notebook
// or workspace text (tens of thousands of allocations, or megabytes of pages) never blocks the
// main loop. Whoever holds the last reference frees the object; pass only objects that no thread
// changes any more. Call it on the main thread.
template <class T>
void releaseOffLoop(std::shared_ptr<T> object) {
  if (object) detach(detail::releaseInWorker(std::move(object)));
}

}  // namespace pelmora
