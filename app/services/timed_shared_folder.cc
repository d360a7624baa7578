// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/timed_shared_folder.h"

#include "toolkit/timeout.h"

namespace pelmora {
namespace {

constexpr const char* kTimeoutMessage = "Shared folder did not respond within 30 seconds";

// Keeps the inner folder alive for as long as its operation runs, even after a time-out.
template <class T>
Task<T> holding(std::shared_ptr<SharedFolder> folder, Task<T> operation) {
  (void)folder;
  co_return co_await std::move(operation);
}

template <class T>
Task<T> limited(Task<T> operation, std::shared_ptr<SharedFolder> folder, Clock& clock) {
  return withTimeout(holding(std::move(folder), std::move(operation)), clock,
                     std::chrono::duration_cast<std::chrono::milliseconds>(kSharedFolderTimeLimit),
                     kTimeoutMessage);
}

}  // namespace

TimedSharedFolder::TimedSharedFolder(std::shared_ptr<SharedFolder> inner, Clock& clock)
    : _inner(std::move(inner)), _clock(clock) {}

Task<std::vector<std::string>> TimedSharedFolder::list() {
  return limited(_inner->list(), _inner, _clock);
}

Task<std::string> TimedSharedFolder::read(std::string name) {
  return limited(_inner->read(std::move(name)), _inner, _clock);
}

Task<std::vector<std::string>> TimedSharedFolder::readMany(std::vector<std::string> names) {
  return limited(_inner->readMany(std::move(names)), _inner, _clock);
}

Task<std::optional<std::uint64_t>> TimedSharedFolder::entrySize(std::string name) {
  return limited(_inner->entrySize(std::move(name)), _inner, _clock);
}

Task<void> TimedSharedFolder::create(std::string name, std::string bytes) {
  return limited(_inner->create(std::move(name), std::move(bytes)), _inner, _clock);
}

}  // namespace pelmora
