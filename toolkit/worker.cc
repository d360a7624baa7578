// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/worker.h"

#include <pthread.h>

#include <map>
#include <mutex>

namespace pelmora {
namespace {

thread_local std::string tWorkerName;

// Every worker thread that has not been joined yet. Joined on delivery of its result, and the
// rest when the process exits (the registry is destroyed with the other statics).
class WorkerRegistry {
 public:
  ~WorkerRegistry() {
    std::map<std::uint64_t, std::thread> rest;
    {
      std::lock_guard lock(_mutex);
      rest.swap(_threads);
    }
    for (auto& [id, thread] : rest) {
      if (thread.joinable()) thread.join();
    }
  }

  std::uint64_t start(std::string name, std::function<void()> body) {
    std::lock_guard lock(_mutex);
    const std::uint64_t id = ++_next;
    _threads.emplace(id, std::thread([name = std::move(name), body = std::move(body)]() mutable {
                       tWorkerName = name;
                       ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
                       body();
                     }));
    return id;
  }

  void join(std::uint64_t id) {
    std::thread thread;
    {
      std::lock_guard lock(_mutex);
      auto it = _threads.find(id);
      if (it == _threads.end()) return;
      thread = std::move(it->second);
      _threads.erase(it);
    }
    if (thread.joinable()) thread.join();
  }

 private:
  std::mutex _mutex;
  std::map<std::uint64_t, std::thread> _threads;
  std::uint64_t _next = 0;
};

WorkerRegistry& registry() {
  static WorkerRegistry instance;
  return instance;
}

}  // namespace

const std::string& currentWorkerName() {
  return tWorkerName;
}

namespace detail {

std::uint64_t startWorkerThread(std::string name, std::function<void()> body) {
  return registry().start(std::move(name), std::move(body));
}

void joinWorkerThread(std::uint64_t id) {
  registry().join(id);
}

}  // namespace detail
}  // namespace pelmora
