// SPDX-License-Identifier: GPL-3.0-or-later
// The sync cycle of the notes controller: when syncs start, the run loop with its guards against
// concurrent local edits and connection changes, and connecting and disconnecting a folder.
#include <utility>

#include "app/models/json.h"
#include "app/models/notebook_job.h"
#include "app/services/failure_text.h"
#include "app/services/notes_controller.h"
#include "toolkit/failure.h"
#include "toolkit/timeout.h"

namespace pelmora {
namespace {

constexpr std::chrono::seconds kSkipAfterSuccess{15};
constexpr std::chrono::seconds kForgetLimit{10};

// What reconciling the exchanged notebook with the current one yields.
struct Reconciled {
  Notebook merged;
  bool remoteNeedsUpdate = false;
  bool localNeedsUpdate = false;
};

Reconciled reconcile(std::pair<Notebook, Notebook> sides) {
  Notebook& current = sides.first;
  const Notebook& exchanged = sides.second;
  if (current.sameContent(exchanged)) return {std::move(current), false, false};
  Notebook merged = current.merge(exchanged);
  const bool remote = !merged.sameContent(exchanged);
  const bool local = !merged.sameContent(current);
  return {std::move(merged), remote, local};
}

// Failures that sync clients produce routinely while a publication is still on its way.
bool transient(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Failure& f) {
    return f.kind() == FailureKind::Format &&
           (f.message() == "Publication is still incomplete; retry after provider sync" ||
            f.message() == "Workspace checksum mismatch");
  } catch (...) {
    return false;
  }
}

std::optional<std::string> tokenOf(const ConnectionRecord* record) {
  if (!record) return std::nullopt;
  const auto token = record->find("token");
  if (token == record->end()) return std::nullopt;
  return token->second;
}

Task<void> startAutomaticSync(NotesController& controller) {
  co_await controller.sync(true);
}

}  // namespace

// The result that every caller of `sync` shares while a run is active.
struct NotesController::SyncRun {
  Completion done;
  bool result = false;
};

NotesController::NotesController(FileLocalStore store,
                                 std::shared_ptr<PlatformFolderGateway> folders, Clock& clock,
                                 DiaryUnlockCache::LifecycleFeed lifecycle)
    : NotesController(std::move(store), clock, std::move(lifecycle)) {
  _folders = std::move(folders);
}

Task<void> NotesController::_savePacketChecks() {
  // Nothing to keep, and nothing kept that would need clearing: no file at all.
  if (!_workspaceSync->hasFailures() && _savedPacketChecks.empty()) co_return;
  std::string text = canonical(_workspaceSync->failureRecord());
  if (text == _savedPacketChecks) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  bool written = false;
  try {
    std::string copy = text;
    co_await _store.writePacketChecks(std::move(copy));
    written = true;
  } catch (const Failure&) {
    // The record only saves waiting: the next pass tries again, and the sync itself goes on.
  }
  if (alive && written) _savedPacketChecks = std::move(text);
}

Task<bool> NotesController::sync(bool automatic) {
  if (!_connection || !_ready || (automatic && !_automaticSync)) co_return false;
  _syncTimer.reset();
  if (_runningSync) {
    if (!automatic) _syncAgain = true;
    auto running = _runningSync;
    co_await running->done.wait();
    co_return running->result;
  }
  if (automatic && !_unsynced && _lastSyncAt) {
    const auto elapsed = _clock.nowUtc() - *_lastSyncAt;
    if (elapsed >= std::chrono::system_clock::duration::zero() && elapsed <= kSkipAfterSuccess) {
      co_return true;
    }
  }
  auto run = std::make_shared<SyncRun>();
  _runningSync = run;
  _syncing = true;
  _notify();
  detach(_runSync(run));
  co_await run->done.wait();
  co_return run->result;
}

Task<void> NotesController::_runSync(std::shared_ptr<SyncRun> run) {
  bool result = false;
  std::uint64_t tag = 0;
  const bool retryRun = std::exchange(_retryRun, false);
  const LifetimeGuard::Token alive = _lifetime.token();
  for (;;) {
    co_await _waitForLocalCommit();
    if (!alive) break;
    if (!_connection) {
      result = false;
      break;
    }
    _syncAgain = false;
    const std::uint64_t generation = _connectionGeneration;
    tag = ++_progressGeneration;
    _syncProgress = SyncProgress{SyncPhase::listing, 0, 0};
    _notify();

    std::exception_ptr failure;
    PassEnd end = PassEnd::done;
    try {
      end = co_await _syncPass(generation, tag);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) break;
    co_await _savePacketChecks();
    if (!alive) break;
    if (failure) {
      if (_connectionGeneration == generation) {
        _syncError = workspaceFailureMessage(failure);
        _unsynced = true;
        result = false;
        if (!retryRun && transient(failure)) {
          _retryTimer = _clock.startTimer(
              std::chrono::duration_cast<std::chrono::milliseconds>(transientRetryDelay), [this] {
                _retryTimer.reset();
                _retryRun = true;
                detach(startAutomaticSync(*this));
              });
        }
        break;
      }
    } else if (end == PassEnd::refused) {
      _unsynced = true;
      result = false;
      break;
    } else if (end == PassEnd::stale) {
      result = false;
    } else {
      _lastSyncAt = _clock.nowUtc();
      _syncError.reset();
      _unsynced = _syncAgain;
      _notify();
      result = true;
    }
    if (!_syncAgain || !_connection) break;
  }
  if (alive) {
    _syncing = false;
    if (_progressGeneration == tag) _syncProgress.reset();
    _runningSync.reset();
    _notify();
  }
  run->result = result;
  run->done.signal();
}

Task<NotesController::PassEnd> NotesController::_syncPass(std::uint64_t generation,
                                                          std::uint64_t tag) {
  const std::shared_ptr<const Notebook> copy = _notebook;
  const ConnectionRecord record = *_connection;
  const std::string workspaceId = _workspaceId.value_or(std::string());
  // The pass keeps its engine even if a connect replaces the controller's meanwhile.
  const std::shared_ptr<WorkspaceSync> engine = _workspaceSync;
  const std::shared_ptr<PlatformFolderGateway> folders = _folders;
  const LifetimeGuard::Token alive = _lifetime.token();

  std::shared_ptr<SharedFolder> folder = co_await folders->open(record);
  if (!alive) co_return PassEnd::stale;
  WorkspaceSync::ProgressCallback onProgress = [this, alive, generation,
                                                tag](const SyncProgress& progress) {
    if (!alive) return;
    if (_connectionGeneration != generation || _progressGeneration != tag || _busy) return;
    _syncProgress = progress;
    _notify();
  };
  Notebook exchanged = co_await engine->exchange(*folder, workspaceId, *copy, onProgress, true);
  if (!alive) co_return PassEnd::stale;

  co_await _waitForLocalCommit();
  if (!alive || _connectionGeneration != generation) co_return PassEnd::stale;
  std::shared_ptr<const Notebook> base = _notebook;
  auto job = [](std::pair<Notebook, Notebook> sides) { return reconcile(std::move(sides)); };
  std::pair<Notebook, Notebook> sides(*base, exchanged);
  Reconciled reconciled = co_await notebookJob(job, std::move(sides), exchanged);
  for (;;) {
    if (!alive) co_return PassEnd::stale;
    co_await _waitForLocalCommit();
    if (!alive || _connectionGeneration != generation) co_return PassEnd::stale;
    if (_notebook == base) break;
    base = _notebook;
    std::pair<Notebook, Notebook> again(*base, exchanged);
    reconciled = co_await notebookJob(job, std::move(again), exchanged);
  }

  if (reconciled.remoteNeedsUpdate) _syncAgain = true;
  if (reconciled.localNeedsUpdate) {
    _syncProgress = SyncProgress{SyncPhase::saving, 0, 0};
    _notify();
    auto merged = std::make_shared<const Notebook>(std::move(reconciled.merged));
    // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
    Action commit = [this, merged] { return _commit(*merged, CommitChange{}); };
    const bool committed = co_await _perform(std::move(commit), true, false);
    if (!alive) co_return PassEnd::stale;
    if (!committed) co_return PassEnd::refused;
  }
  co_return PassEnd::done;
}

Task<bool> NotesController::connect() {
  return connect(nullptr, nullptr);
}

Task<bool> NotesController::connect(std::shared_ptr<SharedFolder> selected) {
  return connect(std::move(selected), nullptr);
}

Task<bool> NotesController::connect(std::shared_ptr<SharedFolder> selected,
                                    std::function<void()> beforeCommit) {
  return _perform([this, selected, beforeCommit] { return _connect(selected, beforeCommit); },
                  false, false);
}

Task<bool> NotesController::disconnect() {
  return _perform([this] { return _disconnect(); }, false, false);
}

Task<void> NotesController::_connect(std::shared_ptr<SharedFolder> selected,
                                     std::function<void()> beforeCommit) {
  std::shared_ptr<SharedFolder> folder = selected;
  if (!folder) folder = co_await _folders->choose();
  if (!folder) co_return;

  const std::shared_ptr<const Notebook> current = _notebook;
  auto encode = [](Notebook notebook) { return notebook.encode(); };
  std::string backup = co_await notebookJob(encode, *current, *current);
  _lastBackupPath = co_await _store.backup(std::move(backup));

  auto engine = std::make_shared<WorkspaceSync>(_clock);
  const std::uint64_t tag = ++_progressGeneration;
  _syncProgress = SyncProgress{SyncPhase::listing, 0, 0};
  _notify();
  std::exception_ptr failure;
  try {
    const std::string id = co_await engine->identify(*folder);
    WorkspaceSync::ProgressCallback onProgress = [this, tag](const SyncProgress& progress) {
      if (_progressGeneration != tag) return;
      _syncProgress = progress;
      _notify();
    };
    Notebook exchanged = co_await engine->exchange(*folder, id, *current, onProgress, false);
    const std::shared_ptr<const ConnectionRecord> previous = _connection;
    if (beforeCommit) beforeCommit();
    _syncProgress = SyncProgress{SyncPhase::saving, 0, 0};
    _notify();
    CommitChange change;
    change.changeConnection = true;
    change.connection = std::make_shared<const ConnectionRecord>(folder->credential());
    change.workspaceId = id;
    co_await _commit(std::move(exchanged), std::move(change));
    _workspaceSync = engine;
    _lastSyncAt = _clock.nowUtc();
    _retryTimer.reset();
    co_await _forgetPreviousConnection(previous);
  } catch (...) {
    failure = std::current_exception();
  }
  if (_progressGeneration == tag) {
    _syncProgress.reset();
    _notify();
  }
  if (failure) std::rethrow_exception(failure);
}

Task<void> NotesController::_disconnect() {
  const std::shared_ptr<const ConnectionRecord> previous = _connection;
  CommitChange change;
  change.changeConnection = true;
  co_await _commit(*_notebook, std::move(change));
  _retryTimer.reset();
  co_await _forgetPreviousConnection(previous);
}

Task<void> NotesController::_forgetPreviousConnection(
    std::shared_ptr<const ConnectionRecord> previous) {
  if (!previous || tokenOf(previous.get()) == tokenOf(_connection.get())) co_return;
  const auto kind = previous->find("kind");
  const bool webDav = kind != previous->end() && kind->second == "webdav";
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kForgetLimit);
  // Forgetting is a courtesy to the provider; the connection is already gone either way.
  std::string message = "Forgetting the connection timed out";
  try {
    if (webDav) {
      Task<void> forgetting = _folders->forgetWebDav(*previous);
      co_await withTimeout(std::move(forgetting), _clock, limit, std::move(message));
    } else {
      Task<void> forgetting = _folders->forgetCloud(*previous);
      co_await withTimeout(std::move(forgetting), _clock, limit, std::move(message));
    }
  } catch (const Failure&) {
  }
}

}  // namespace pelmora
