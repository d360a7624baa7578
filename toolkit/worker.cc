// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/worker.h"

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora {
namespace {

thread_local std::string tWorkerName;

// The worker threads. A job starts at once: on a thread that waits for work, or on a new one when
// none does, so a job that hangs never holds up another. A thread that finishes its job waits for
// the next one unless enough others wait already; then it ends, and is joined when the next job
// starts. Reusing threads spares each job the start of a thread and the first growth of its
// memory, which cost about as much as decoding a small packet. Every thread is joined when the
// process exits (the pool is destroyed with the other statics), after the jobs handed over by then
// have run.
class WorkerPool {
 public:
  ~WorkerPool() {
    std::map<std::uint64_t, std::thread> threads;
    std::vector<std::thread> ended;
    {
      std::lock_guard lock(_mutex);
      _stopping = true;
      threads.swap(_threads);
      ended.swap(_ended);
    }
    _work.notify_all();
    for (auto& [id, thread] : threads) thread.join();
    for (std::thread& thread : ended) thread.join();
  }

  void run(std::string name, std::function<void()> body) {
    std::vector<std::thread> ended;
    {
      std::lock_guard lock(_mutex);
      ended.swap(_ended);
      _jobs.push_back(Job{std::move(name), std::move(body)});
      if (_waiting >= _jobs.size()) {
        _work.notify_one();
      } else {
        const std::uint64_t id = ++_next;
        _threads.emplace(id, std::thread([this, id] { _serve(id); }));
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

  void _serve(std::uint64_t id) {
    std::unique_lock lock(_mutex);
    for (;;) {
      ++_waiting;
      _work.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      --_waiting;
      if (_jobs.empty()) return;  // the pool is stopping and every job has been taken
      Job job = std::move(_jobs.front());
      _jobs.pop_front();
      lock.unlock();
      _runJob(job);
      lock.lock();
      if (!_stopping && _waiting >= kMaxWaiting) {
        // The pool joins this thread later; it cannot join itself.
        auto self = _threads.find(id);
        _ended.push_back(std::move(self->second));
        _threads.erase(self);
        return;
      }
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
  std::condition_variable _work;
  std::deque<Job> _jobs;
  std::map<std::uint64_t, std::thread> _threads;
  std::vector<std::thread> _ended;
  std::size_t _waiting = 0;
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
