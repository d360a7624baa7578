// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/entry_save.h"
#include "app/models/notebook.h"
#include "app/services/connection_record.h"
#include "app/services/diary_unlock_cache.h"
#include "app/services/local_store.h"
#include "app/services/platform_folder_gateway.h"
#include "app/services/shared_folder.h"
#include "app/services/sync_status.h"
#include "app/services/workspace_sync.h"
#include "toolkit/clock.h"
#include "toolkit/completion.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/observer_list.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// A change to a notebook. A commit applies it to a copy of the current notebook, on a worker
// thread when the notebook is large, so it captures copies (or immutable shared values) only and
// reports a refused change by throwing a Failure.
using NotebookEdit = std::function<void(Notebook&)>;

// The single owner of the application's state: the current notebook, the device preferences, the
// shared-folder connection and the status texts the screens show. Every operation copies the
// notebook, changes the copy, writes workspace.json through the store and only then makes the
// copy current, so a failed operation leaves memory and disk as they were.
//
// Operations return true when done and false when refused (not `ready`, or `busy`: they never
// overlap) or failed, with the failure text in `error`. Listeners added with addListener are told
// after every change of state, for as long as their Subscription lives; `dataListeners` only when
// the data snapshot (notebook, preferences, connection, busy, ready, error) changed. All time comes
// from `clock`, which must outlive the controller, as must every operation and sync the caller
// starts. Main thread only; the notebook is an immutable snapshot that workers share read-only,
// and a replaced one is freed off the main loop.
class NotesController {
 public:
  static constexpr std::chrono::seconds pollInterval{45};
  static constexpr std::chrono::milliseconds syncDelay{400};

  // Retries a pass that failed on a half-delivered publication this soon, not at the next poll.
  static constexpr std::chrono::seconds transientRetryDelay{5};

  // Without a folder gateway the controller gets one with no folder dialog. `lifecycle` feeds the
  // application's lifecycle to the diary unlock cache; without one (a program with no windows)
  // the cache only expires by time.
  NotesController(FileLocalStore store, Clock& clock,
                  DiaryUnlockCache::LifecycleFeed lifecycle = {});
  NotesController(FileLocalStore store, std::shared_ptr<PlatformFolderGateway> folders,
                  Clock& clock, DiaryUnlockCache::LifecycleFeed lifecycle = {});
  ~NotesController();
  NotesController(const NotesController&) = delete;
  NotesController& operator=(const NotesController&) = delete;

  // --- state -------------------------------------------------------------------------------
  const Notebook& notebook() const { return *_notebook; }
  const ValueMap& devicePreferences() const { return *_devicePreferences; }
  const ConnectionRecord* connection() const { return _connection.get(); }
  const std::optional<std::string>& workspaceId() const { return _workspaceId; }
  bool ready() const { return _ready; }
  bool busy() const { return _busy; }
  const std::optional<std::string>& error() const { return _error; }
  const std::optional<std::string>& syncError() const { return _syncError; }
  const std::optional<std::string>& lastBackupPath() const { return _lastBackupPath; }
  std::optional<std::chrono::system_clock::time_point> lastSyncAt() const { return _lastSyncAt; }
  bool syncing() const { return _syncing; }
  bool unsynced() const { return _unsynced; }
  const std::optional<SyncProgress>& syncProgress() const { return _syncProgress; }
  // The damaged data packets of the shared folder that syncs skip (WorkspaceSync::setAside).
  std::vector<std::string> skippedPackets() const {
    return _connection ? _workspaceSync->setAsidePackets() : std::vector<std::string>();
  }
  FileLocalStore& store() { return _store; }
  // The unlocked diary key that every diary screen shares; lives as long as the controller.
  DiaryUnlockCache& diaryUnlocks() { return _diaryUnlocks; }

  Subscription addListener(std::function<void()> listener) {
    return _listeners.add(std::move(listener));
  }
  ObserverList<>& dataListeners() { return _dataListeners; }

  // --- start -------------------------------------------------------------------------------
  // Whether syncs start by themselves (after loading, on the 45-second timer, after a change, on
  // a retry); on by default. A program that only reads the workspace turns them off before
  // `initialize`, so that it never merges or writes anything; an explicit `sync(false)` still runs.
  void setAutomaticSync(bool enabled) { _automaticSync = enabled; }

  // Loads workspace.json (none leaves an empty notebook); on success `ready`, `error` none and
  // the 45-second sync timer (re)started; on failure `error` holds the text and `ready` is false.
  // Also the retry after a failed load. Returns `ready`.
  Task<bool> initialize();

  // --- operations --------------------------------------------------------------------------
  Task<bool> saveItem(SaveItemRequest request);
  Task<bool> deleteItem(std::string key, std::string revision);
  Task<bool> setIdeaDone(std::string key, std::string revision, bool done);
  Task<bool> addToPackingBase(std::string key, std::string revision, ValueList rows);
  Task<bool> resolve(std::string key, RevisionPtr chosen, std::vector<std::string> seenHeads);
  Task<bool> setConfig(std::string name, Value value);
  Task<bool> setPreference(std::string name, Value value);
  Task<bool> setVisibleSections(std::vector<std::string> sections);
  // Merges an imported backup (notebook document or legacy list) after writing a safety backup
  // of the current notebook, whose path is then in `lastBackupPath`.
  Task<bool> importText(std::string text);
  // Starts a sync with the shared folder or joins the running one (a manual request during a
  // run asks for one more pass). True when the last pass succeeded, or when an automatic request
  // came within 15 seconds of a successful sync with nothing changed locally; false when not
  // connected, when an automatic request comes while automatic syncs are off, or the pass failed
  // (its text is then in `syncError`, never in `error`).
  Task<bool> sync(bool automatic);
  // Connects `selected`, or the folder the user chooses (cancelling changes nothing): writes a
  // safety backup, identifies or creates the folder's workspace, exchanges fully and commits the
  // combined notebook with the new connection. `beforeCommit` runs just before that commit.
  // A foreground operation: refused while busy, its failure in `error`. Overloads instead of
  // default arguments: see "co_await under GCC 12" in doc/architecture.md.
  Task<bool> connect();
  Task<bool> connect(std::shared_ptr<SharedFolder> selected);
  Task<bool> connect(std::shared_ptr<SharedFolder> selected, std::function<void()> beforeCommit);
  // Drops the connection; the notebook stays as it is. A foreground operation.
  Task<bool> disconnect();

  // --- queries -----------------------------------------------------------------------------
  std::vector<std::string> visibleSections() const;
  // The visible sections that the device preferences `preferences` name, as above.
  static std::vector<std::string> visibleSections(const ValueMap& preferences);
  bool sectionVisible(std::string_view section) const;
  bool featureEnabled(std::string_view name) const;
  std::string lastSection() const;
  std::string folderLabel() const;
  RevisionPtr diaryRevision() const;

 private:
  using Action = std::function<Task<void>()>;
  struct CommitChange {
    bool changeConnection = false;
    std::shared_ptr<const ConnectionRecord> connection;
    std::optional<std::string> workspaceId;
    std::optional<ValueMap> preferences;
  };
  // What the data listeners are told about: the three objects by identity, the rest by value.
  struct Snapshot {
    const Notebook* notebook = nullptr;
    const ValueMap* preferences = nullptr;
    bool busy = false;
    bool ready = false;
    std::optional<std::string> error;
    const ConnectionRecord* connection = nullptr;

    bool operator==(const Snapshot&) const = default;
  };

  using Edit = NotebookEdit;
  Task<bool> _perform(Action action, bool background, bool silent);
  // Commits `edit` applied to the current notebook, or a finished notebook as it is.
  Task<void> _commit(Edit edit, CommitChange change);
  Task<void> _commit(Notebook notebook, CommitChange change);
  // `addedBytes`: what the edit adds (attachment text), to choose between inline and worker.
  Task<void> _commitOn(std::shared_ptr<const Notebook> base, Edit edit, CommitChange change,
                       std::size_t addedBytes);
  void _replaceNotebook(std::shared_ptr<const Notebook> next);
  void _notify();
  void _scheduleSync();
  Task<void> _waitForLocalCommit();
  struct SyncRun;
  enum class PassEnd { done, stale, refused };
  Task<void> _runSync(std::shared_ptr<SyncRun> run);
  Task<PassEnd> _syncPass(std::uint64_t generation, std::uint64_t tag);
  Task<void> _connect(std::shared_ptr<SharedFolder> selected, std::function<void()> beforeCommit);
  Task<void> _disconnect();
  Task<void> _forgetPreviousConnection(std::shared_ptr<const ConnectionRecord> previous);
  // Writes the sync's record of damaged packets when it changed since it was read or written.
  Task<void> _savePacketChecks();
  void _startPollTimer();

  Task<void> _saveItem(SaveItemRequest request);
  Task<void> _deleteItem(std::string key, std::string revision);
  Task<void> _setIdeaDone(std::string key, std::string revision, bool done);
  Task<void> _addToPackingBase(std::string key, std::string revision, ValueList rows);
  Task<void> _resolve(std::string key, RevisionPtr chosen, std::vector<std::string> seenHeads);
  Task<void> _setConfig(std::string name, Value value);
  Task<void> _setPreference(std::string name, Value value);
  Task<void> _setVisibleSections(std::vector<std::string> sections);
  Task<void> _importText(std::string text);
  Task<bool> _runOperation(Action action, bool schedulesSync);

  FileLocalStore _store;
  Clock& _clock;
  DiaryUnlockCache _diaryUnlocks;
  std::shared_ptr<const Notebook> _notebook;
  std::shared_ptr<const ValueMap> _devicePreferences;
  std::shared_ptr<const ConnectionRecord> _connection;
  std::optional<std::string> _workspaceId;
  bool _ready = false;
  bool _busy = false;
  bool _loading = false;
  bool _automaticSync = true;
  std::optional<std::string> _error;
  std::optional<std::string> _syncError;
  std::optional<std::string> _lastBackupPath;
  std::optional<std::chrono::system_clock::time_point> _lastSyncAt;
  std::shared_ptr<Completion> _localCommit;

  // Sync state, driven by the sync cycle.
  bool _syncing = false;
  std::unique_ptr<Timer> _syncTimer;
  std::unique_ptr<Timer> _pollTimer;
  bool _unsynced = false;
  bool _syncAgain = false;
  std::uint64_t _progressGeneration = 0;
  std::uint64_t _connectionGeneration = 0;
  std::shared_ptr<PlatformFolderGateway> _folders =
      std::make_shared<PlatformFolderGateway>(nullptr, _clock);
  std::shared_ptr<WorkspaceSync> _workspaceSync = std::make_shared<WorkspaceSync>(_clock);
  std::shared_ptr<SyncRun> _runningSync;
  std::optional<SyncProgress> _syncProgress;
  std::string _savedPacketChecks;
  std::unique_ptr<Timer> _retryTimer;
  bool _retryRun = false;

  std::optional<Snapshot> _lastSnapshot;
  ObserverList<> _listeners;
  ObserverList<> _dataListeners;
  // Sync runs start by themselves (timers, the return to the foreground) and nobody awaits them,
  // so they hold a token of this and stop without touching the controller when a folder read or
  // a job finishes after it is gone.
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
