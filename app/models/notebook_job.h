// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/models/notebook.h"
#include "toolkit/task.h"
#include "toolkit/worker.h"

namespace pelmora {

// Work on small notebooks runs inline; above any of these sizes it goes to a worker thread.
inline constexpr std::size_t kInlineJobBytes = 131'072;
inline constexpr std::size_t kInlineJobRevisions = 200;
inline constexpr std::size_t kInlineJobBlobText = 131'072;
inline constexpr const char* kNotebookWorkerName = "pelmora-notebook";

// What a worker receives: a copy that shares no state with the caller's objects. Notebooks share
// revisions and blobs between copies, so they (and containers of them) are copied deeply; every
// other type is copied as it is. Add an overload beside a type that shares state the same way.
inline Notebook detachForWorker(const Notebook& notebook) {
  return notebook.detachedCopy();
}
template <class T>
T detachForWorker(const T& value) {
  return value;
}
template <class A, class B>
std::pair<A, B> detachForWorker(const std::pair<A, B>& value) {
  return {detachForWorker(value.first), detachForWorker(value.second)};
}
template <class T>
std::vector<T> detachForWorker(const std::vector<T>& values) {
  std::vector<T> out;
  out.reserve(values.size());
  for (const auto& value : values) out.push_back(detachForWorker(value));
  return out;
}

// Whether work of `bytes` (a caller's size hint) on `notebook` is small enough to run inline.
inline bool runsInline(const Notebook& notebook, std::size_t bytes) {
  return bytes < kInlineJobBytes && notebook.revisionCount() < kInlineJobRevisions &&
         notebook.blobTextLength() < kInlineJobBlobText;
}

// Runs `job(argument)` and delivers its result (or failure) through the task. `notebook` and
// `bytes` only decide where: inline on the awaiting thread when `runsInline`, otherwise on a new
// worker thread named "pelmora-notebook" that receives a deep copy of `argument` and moves its
// result back. A result that holds a Notebook made on the worker is safe to use afterwards: the
// worker has finished and kept nothing. Start and await it on the main thread.
template <class Job, class Argument>
auto notebookJob(Job job, const Argument& argument, const Notebook& notebook, std::size_t bytes = 0)
    -> Task<std::invoke_result_t<Job, Argument>> {
  using Result = std::invoke_result_t<Job, Argument>;
  if (runsInline(notebook, bytes)) {
    Argument copy = argument;
    if constexpr (std::is_void_v<Result>) {
      job(std::move(copy));
      co_return;
    } else {
      co_return job(std::move(copy));
    }
  } else {
    auto work = [job = std::move(job), copy = detachForWorker(argument)]() mutable -> Result {
      return job(std::move(copy));
    };
    co_return co_await runInWorker(std::move(work), kNotebookWorkerName);
  }
}

}  // namespace pelmora
