// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/worker.h"

#include <pthread.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>
#include <vector>

namespace pelmora {
namespace {

thread_local std::string tWorkerName;

// The worker threads. A job starts at once: on the thread that most recently finished one, which
// has its memory and caches warm, or on a new thread when none waits, so a job that hangs never
// holds up another. A thread that finishes its job waits for the next one unless enough others
// wait already; then it ends, and is joined when the next job starts. Reusing threads spares each
// job the start of a thread and the first growth of its memory, which cost about as much as
// decoding a small packet. Every thread is joined when the process exits (the pool is destroyed
// with the other statics), after the jobs handed over by then have run.
class WorkerPool {
 public:
  ~WorkerPool() {
    std::map<std::uint64_t, std::unique_ptr<Worker>> workers;
    std::vector<std::thread> ended;
    {
      std::lock_guard lock(_mutex);
      _stopping = true;
      workers.swap(_workers);
      ended.swap(_ended);
      // A waiting worker woken without a job ends.
      for (Worker* worker : _waiting) worker->wake.release();
      _waiting.clear();
    }
    for (auto& [id, worker] : workers) worker->thread.join();
    for (std::thread& thread : ended) thread.join();
  }

  void run(std::string name, std::function<void()> body) {
    std::vector<std::thread> ended;
    {
      std::lock_guard lock(_mutex);
      ended.swap(_ended);
      if (!_waiting.empty()) {
        Worker* worker = _waiting.back();
        _waiting.pop_back();
        worker->job = Job{std::move(name), std::move(body)};
        worker->wake.release();
      } else {
        const std::uint64_t id = ++_next;
        auto worker = std::make_unique<Worker>();
        worker->job = Job{std::move(name), std::move(body)};
        Worker& started = *worker;
        _workers.emplace(id, std::move(worker));
        started.thread = std::thread([this, id, &started] { _serve(id, started); });
      }
    }
    for (std::thread& thread : ended) thread.join();
  }

 private:
  // Threads that wait for work beyond this many end after their job.
  static constexpr std::size_t kMaxWaiting = 8;

  struct Job {
    std::string name;
    std::function<void()> body;
  };
  struct Worker {
    std::thread thread;
    std::binary_semaphore wake{0};
    // Set by whoever wakes the worker, under the pool's mutex.
    std::optional<Job> job;
  };

  void _serve(std::uint64_t id, Worker& worker) {
    std::unique_lock lock(_mutex);
    while (worker.job) {
      Job job = std::move(*worker.job);
      worker.job.reset();
      lock.unlock();
      _runJob(job);
      lock.lock();
      if (_stopping) return;
      if (_waiting.size() >= kMaxWaiting) {
        // The pool joins this thread later; it cannot join itself.
        auto self = _workers.find(id);
        _ended.push_back(std::move(self->second->thread));
        _workers.erase(self);  // frees `worker`, which is not touched after this
        return;
      }
      _waiting.push_back(&worker);
      lock.unlock();
      worker.wake.acquire();
      lock.lock();
    }
  }

  static void _runJob(Job& job) {
    if (tWorkerName != job.name) {
      tWorkerName = job.name;
      ::pthread_setname_np(::pthread_self(), job.name.substr(0, 15).c_str());
    }
    job.body();
    // Whatever the job still holds goes now, on this thread, not when the next job arrives.
    job.body = nullptr;
  }

  std::mutex _mutex;
  std::map<std::uint64_t, std::unique_ptr<Worker>> _workers;
  // Most recently finished last.
  std::vector<Worker*> _waiting;
  std::vector<std::thread> _ended;
  std::uint64_t _next = 0;
  bool _stopping = false;
};

WorkerPool& pool() {
  static WorkerPool instance;
  return instance;
}

}  // namespace

const std::string& currentWorkerName() {
  return tWorkerName;
}

namespace detail {

void runOnWorkerThread(std::string name, std::function<void()> body) {
  pool().run(std::move(name), std::move(body));
}

}  // namespace detail
}  // namespace pelmora
