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

// What a worker receives: a copy that no other thread changes. A Notebook copy shares only
// immutable revisions and blobs, which any thread may read, so a plain copy is enough; types that
// share mutable state get an overload beside them that copies that state.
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

namespace detail {

template <class Job, class Argument>
auto runNotebookJob(Job job, Argument argument, bool inlined)
    -> Task<std::invoke_result_t<Job, Argument>> {
  using Result = std::invoke_result_t<Job, Argument>;
  if (inlined) {
    if constexpr (std::is_void_v<Result>) {
      job(std::move(argument));
      co_return;
    } else {
      co_return job(std::move(argument));
    }
  } else {
    auto work = [job = std::move(job), argument = std::move(argument)]() mutable -> Result {
      return job(std::move(argument));
    };
    std::string worker = kNotebookWorkerName;
    co_return co_await runInWorker(std::move(work), std::move(worker));
  }
}

}  // namespace detail

// Runs `job(argument)` and delivers its result (or failure) through the task. `notebook` and
// `bytes` only decide where, at the time of the call: inline on the awaiting thread when
// `runsInline`, otherwise on a new worker thread named "pelmora-notebook" that receives a copy
// of `argument` (taken here, on the calling thread) and moves its result back. The task
// holds copies only, so the caller's objects may change or go before it is awaited. A result
// that holds a Notebook made on the worker is safe to use afterwards: the worker has finished
// and kept nothing. Call and await it on the main thread.
template <class Job, class Argument>
auto notebookJob(Job job, Argument argument, const Notebook& notebook, std::size_t bytes = 0)
    -> Task<std::invoke_result_t<Job, Argument>> {
  const bool inlined = runsInline(notebook, bytes);
  if (!inlined) argument = detachForWorker(argument);
  return detail::runNotebookJob(std::move(job), std::move(argument), inlined);
}

}  // namespace pelmora
