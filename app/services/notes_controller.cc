// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/notes_controller.h"

#include <algorithm>
#include <set>

#include "app/models/entry_helpers.h"
#include "app/models/entry_save.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/models/notebook_job.h"
#include "app/models/sections.h"
#include "app/models/shopping.h"
#include "app/models/utc_time.h"
#include "app/services/failure_text.h"
#include "app/services/release_off_loop.h"
#include "app/services/workspace_file.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr std::size_t kReviewEntryLimit = 10;

// Sections in the order the visibility setting lists them; "diary" shows with "journal".
constexpr std::string_view kVisibleOrder[] = {"note",     "task",   "idea",     "snippet",
                                              "shopping", "recipe", "homework", "packing",
                                              "travel",   "journal"};
constexpr std::string_view kDefaultVisible[] = {"note",     "task",   "idea",    "snippet",
                                                "shopping", "recipe", "homework"};

bool contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The change a checked save makes: the blobs the notebook lacks, then the entry revision, whose
// entry check runs in put. `request` holds the blob texts.
NotebookEdit storeEntry(EntrySave save, std::shared_ptr<const SaveItemRequest> request) {
  auto shared = std::make_shared<const EntrySave>(std::move(save));
  return [shared, request](Notebook& copy) {
    for (const std::string& hash : shared->newBlobs) {
      copy.setAttachmentBlob(hash, request->attachmentBlobs->at(hash).asString());
    }
    copy.put(shared->key, Value(shared->data), shared->parents);
  };
}

// The device preferences after saving entry `id` at `now`: the first use kept, and the entry
// among the first distinct entries saved on this device.
ValueMap withReviewedEntry(ValueMap preferences, const std::string& id, const std::string& now) {
  if (!preferences.contains("reviewFirstUse")) preferences.set("reviewFirstUse", now);
  ValueList reviewed;
  if (const Value* stored = preferences.find("reviewEntryIds"); stored && stored->isList()) {
    for (const Value& reviewedId : stored->asList()) {
      if (std::find(reviewed.begin(), reviewed.end(), reviewedId) == reviewed.end()) {
        reviewed.push_back(reviewedId);
      }
    }
  }
  if (std::find(reviewed.begin(), reviewed.end(), Value(id)) == reviewed.end()) {
    reviewed.emplace_back(id);
  }
  if (reviewed.size() > kReviewEntryLimit) reviewed.resize(kReviewEntryLimit);
  preferences.set("reviewEntryIds", std::move(reviewed));
  return preferences;
}

// The workspace file around the notebook that `edit` makes from `base`; encoded where the notebook
// job runs, so that for a large notebook the copy, the change and the encoding all stay off the
// main loop.
struct CommitJob {
  std::shared_ptr<const Notebook> base;
  NotebookEdit edit;
  WorkspaceFile file;
};

struct Committed {
  std::shared_ptr<const Notebook> notebook;
  std::string text;
};

Committed runCommitJob(CommitJob job) {
  std::shared_ptr<const Notebook> next = std::move(job.base);
  if (job.edit) {
    Notebook copy = *next;
    job.edit(copy);
    next = std::make_shared<const Notebook>(std::move(copy));
  }
  job.file.notebook = next;
  return {std::move(next), job.file.encode()};
}

Task<void> startSync(NotesController& controller) {
  co_await controller.sync(true);
}

}  // namespace

NotesController::NotesController(FileLocalStore store, Clock& clock,
                                 DiaryUnlockCache::LifecycleFeed lifecycle)
    : _store(std::move(store)),
      _clock(clock),
      _diaryUnlocks(clock, std::move(lifecycle)),
      _notebook(std::make_shared<const Notebook>()),
      _devicePreferences(std::make_shared<const ValueMap>()) {}

NotesController::~NotesController() = default;

// --- start -----------------------------------------------------------------------------------

Task<bool> NotesController::initialize() {
  if (_busy || _loading) co_return false;
  _loading = true;
  try {
    std::shared_ptr<const std::string> text = co_await _store.read();
    WorkspaceFile file;
    if (text) {
      auto parse = [](std::shared_ptr<const std::string> t) { return WorkspaceFile::parse(*t); };
      const Notebook sizeReference;
      file = co_await notebookJob(parse, text, sizeReference, text->size());
    }
    _replaceNotebook(std::move(file.notebook));
    _devicePreferences = std::make_shared<const ValueMap>(std::move(file.devicePreferences));
    _connection = file.connection
                      ? std::make_shared<const ConnectionRecord>(std::move(*file.connection))
                      : nullptr;
    _workspaceId = std::move(file.workspaceId);
    if (_connection) {
      // The record of damaged packets kept from earlier runs, so that their ten minutes go on.
      std::shared_ptr<const std::string> checks = co_await _store.readPacketChecks();
      if (checks) {
        try {
          _workspaceSync->restoreFailureRecord(parseJson(*checks));
          _savedPacketChecks = *checks;
        } catch (const Failure&) {
          // Not a record: it starts anew, as a missing one does.
        }
      }
    }
    _ready = true;
    _error.reset();
    if (_automaticSync) _startPollTimer();
  } catch (...) {
    _error = workspaceFailureMessage(std::current_exception());
    _ready = false;
  }
  _loading = false;
  _notify();
  if (_ready && _connection && _automaticSync) detach(startSync(*this));
  co_return _ready;
}

void NotesController::_startPollTimer() {
  _pollTimer = _clock.startTimer(
      std::chrono::duration_cast<std::chrono::milliseconds>(pollInterval),
      [this] { detach(startSync(*this)); }, true);
}

// --- plumbing --------------------------------------------------------------------------------

Task<bool> NotesController::_perform(Action action, bool background, bool silent) {
  if (!_ready || _busy) co_return false;
  auto signal = std::make_shared<Completion>();
  _localCommit = signal;
  _busy = true;
  if (!background && !silent) _error.reset();
  _notify();
  bool ok = true;
  const LifetimeGuard::Token alive = _lifetime.token();
  try {
    co_await action();
  } catch (...) {
    ok = false;
    if (!alive) {
      signal->signal();
      co_return false;
    }
    if (!silent) {
      std::string text = workspaceFailureMessage(std::current_exception());
      if (background) {
        _syncError = std::move(text);
      } else {
        _error = std::move(text);
      }
    }
  }
  if (!alive) {
    signal->signal();
    co_return false;
  }
  _busy = false;
  _localCommit.reset();
  signal->signal();
  _notify();
  co_return ok;
}

Task<void> NotesController::_waitForLocalCommit() {
  const LifetimeGuard::Token alive = _lifetime.token();
  while (_localCommit) {
    auto pending = _localCommit;  // keeps the signal alive until this waiter has resumed
    co_await pending->wait();
    if (!alive) co_return;
  }
}

Task<bool> NotesController::_runOperation(Action action, bool schedulesSync) {
  const bool ok = co_await _perform(std::move(action), false, false);
  if (ok && schedulesSync) _scheduleSync();
  co_return ok;
}

Task<void> NotesController::_commit(Edit edit, CommitChange change) {
  std::shared_ptr<const Notebook> base = _notebook;
  co_await _commitOn(std::move(base), std::move(edit), std::move(change), 0);
}

Task<void> NotesController::_commit(Notebook notebook, CommitChange change) {
  auto finished = std::make_shared<const Notebook>(std::move(notebook));
  Edit unchanged;
  co_await _commitOn(std::move(finished), std::move(unchanged), std::move(change), 0);
}

Task<void> NotesController::_commitOn(std::shared_ptr<const Notebook> base, Edit edit,
                                      CommitChange change, std::size_t addedBytes) {
  const LifetimeGuard::Token alive = _lifetime.token();
  CommitJob job{base, std::move(edit), {}};
  if (change.changeConnection) {
    if (change.connection) job.file.connection = *change.connection;
    job.file.workspaceId = change.workspaceId;
  } else {
    if (_connection) job.file.connection = *_connection;
    job.file.workspaceId = _workspaceId;
  }
  job.file.devicePreferences = change.preferences ? *change.preferences : *_devicePreferences;
  Committed committed = co_await notebookJob(runCommitJob, std::move(job), *base, addedBytes);
  if (!alive) co_return;
  try {
    co_await _store.write(std::move(committed.text));
  } catch (...) {
    releaseOffLoop(std::move(committed.notebook));
    throw;
  }
  if (!alive) co_return;

  _replaceNotebook(std::move(committed.notebook));
  if (change.preferences) {
    _devicePreferences = std::make_shared<const ValueMap>(std::move(*change.preferences));
  }
  if (change.changeConnection) {
    _connection = std::move(change.connection);
    _workspaceId = std::move(change.workspaceId);
    _lastSyncAt.reset();
    ++_connectionGeneration;
    _syncTimer.reset();
    _unsynced = false;
    _syncError.reset();
  }
}

void NotesController::_replaceNotebook(std::shared_ptr<const Notebook> next) {
  std::shared_ptr<const Notebook> previous = std::exchange(_notebook, std::move(next));
  if (previous != _notebook && !runsInline(*previous, 0)) releaseOffLoop(std::move(previous));
}

void NotesController::_notify() {
  Snapshot snapshot{.notebook = _notebook.get(),
                    .preferences = _devicePreferences.get(),
                    .busy = _busy,
                    .ready = _ready,
                    .error = _error,
                    .connection = _connection.get()};
  if (_lastSnapshot != snapshot) {
    _lastSnapshot = std::move(snapshot);
    _dataListeners.notify();
  }
  _listeners.notify();
}

void NotesController::_scheduleSync() {
  if (!_ready || !_connection) return;
  _unsynced = true;
  _syncAgain = true;
  _notify();
  if (_syncing) return;
  _syncTimer = _clock.startTimer(syncDelay, [this] { detach(startSync(*this)); });
}

// --- operations ------------------------------------------------------------------------------

Task<bool> NotesController::saveItem(SaveItemRequest request) {
  return _runOperation([this, request] { return _saveItem(request); }, true);
}

Task<bool> NotesController::deleteItem(std::string key, std::string revision) {
  return _runOperation([this, key, revision] { return _deleteItem(key, revision); }, true);
}

Task<bool> NotesController::setIdeaDone(std::string key, std::string revision, bool done) {
  return _runOperation([this, key, revision, done] { return _setIdeaDone(key, revision, done); },
                       true);
}

Task<bool> NotesController::addToPackingBase(std::string key, std::string revision,
                                             ValueList rows) {
  return _runOperation(
      [this, key, revision, rows] { return _addToPackingBase(key, revision, rows); }, true);
}

Task<bool> NotesController::resolve(std::string key, RevisionPtr chosen,
                                    std::vector<std::string> seenHeads) {
  return _runOperation([this, key, chosen, seenHeads] { return _resolve(key, chosen, seenHeads); },
                       true);
}

Task<bool> NotesController::setConfig(std::string name, Value value) {
  return _runOperation([this, name, value] { return _setConfig(name, value); }, true);
}

Task<bool> NotesController::setPreference(std::string name, Value value) {
  return _runOperation([this, name, value] { return _setPreference(name, value); }, false);
}

Task<bool> NotesController::setVisibleSections(std::vector<std::string> sections) {
  return _runOperation([this, sections] { return _setVisibleSections(sections); }, false);
}

Task<bool> NotesController::importText(std::string text) {
  auto shared = std::make_shared<const std::string>(std::move(text));
  return _runOperation([this, shared] { return _importText(*shared); }, true);
}

Task<void> NotesController::_saveItem(SaveItemRequest request) {
  const std::shared_ptr<const Notebook> snapshot = _notebook;
  const std::string now = formatModifiedUtc(_clock.nowUtc());
  const std::size_t blobBytes = attachmentTextLength(request);
  const auto saved = std::make_shared<const SaveItemRequest>(std::move(request));
  // Made in a statement of its own: see "co_await under GCC 12" in doc/architecture.md.
  Task<EntrySave> preparing = entrySaveJob(snapshot, saved, now);
  EntrySave save = co_await std::move(preparing);

  CommitChange change;
  change.preferences = withReviewedEntry(*_devicePreferences, save.id, now);
  Edit edit = storeEntry(std::move(save), saved);
  co_await _commitOn(snapshot, std::move(edit), std::move(change), blobBytes);
}

Task<void> NotesController::_deleteItem(std::string key, std::string revision) {
  const Notebook& current = *_notebook;
  if (keyInConflict(current, key)) throw Failure::state("Resolve conflict first");
  // A parent that is not a revision of this key would corrupt the graph for good.
  const RevisionPtr parent = current.revision(revision);
  if (!parent || parent->key() != key) throw Failure::state("Original revision unavailable");
  Edit edit = [key, revision](Notebook& copy) {
    copy.put(key, Value(), std::vector<std::string>{revision});
  };
  CommitChange change;
  co_await _commit(std::move(edit), std::move(change));
}

Task<void> NotesController::_setIdeaDone(std::string key, std::string revision, bool done) {
  const Notebook& current = *_notebook;
  const RevisionPtr head = current.current(key);
  if (!head || head->deleted() || head->id() != revision || sectionOf(head->data()) != "idea" ||
      keyInConflict(current, key)) {
    throw Failure::state("Idea changed; reopen before completing");
  }
  const Value* stored = head->data().get("done");
  const bool wasDone = stored && stored->isBool() && stored->asBool();
  if (wasDone == done) co_return;
  ValueMap data = head->data().asMap();
  data.set("done", done);
  data.set("modifiedUtc", formatModifiedUtc(_clock.nowUtc()));
  auto entry = std::make_shared<const Value>(std::move(data));
  Edit edit = [key, entry](Notebook& copy) { copy.put(key, *entry); };
  CommitChange change;
  co_await _commit(std::move(edit), std::move(change));
}

Task<void> NotesController::_addToPackingBase(std::string key, std::string revision,
                                              ValueList rows) {
  const Notebook& current = *_notebook;
  const RevisionPtr head = current.current(key);
  const std::string* kind =
      head && !head->deleted() ? textMember(head->data(), "packingKind") : nullptr;
  if (!head || head->id() != revision || keyInConflict(current, key) ||
      sectionOf(head->data()) != "packing" || !kind || *kind != "base") {
    throw Failure::state("Packing base changed; reopen it");
  }
  for (Value& row : rows) {
    if (row.isMap()) row.asMap().set("id", newUuid());
  }
  const Value* storedRows = head->data().get("shoppingItems");
  const ValueList old = storedRows && storedRows->isList() ? storedRows->asList() : ValueList();
  ValueList merged = mergePackingRows(old, rows);
  if (canonical(Value(merged)) == canonical(Value(old))) co_return;
  ValueMap data = head->data().asMap();
  data.set("shoppingItems", std::move(merged));
  data.set("modifiedUtc", formatModifiedUtc(_clock.nowUtc()));
  auto entry = std::make_shared<const Value>(std::move(data));
  Edit edit = [key, revision, entry](Notebook& copy) {
    copy.put(key, *entry, std::vector<std::string>{revision});
  };
  CommitChange change;
  co_await _commit(std::move(edit), std::move(change));
}

Task<void> NotesController::_resolve(std::string key, RevisionPtr chosen,
                                     std::vector<std::string> seenHeads) {
  const Notebook& current = *_notebook;
  std::set<std::string> heads;
  for (const auto& head : current.heads(key)) heads.insert(head->id());
  const std::set<std::string> seen(seenHeads.begin(), seenHeads.end());
  if (!chosen || heads != seen || !heads.contains(chosen->id())) {
    throw Failure::state("Conflict changed; open it again");
  }
  Edit edit = [key, chosen](Notebook& copy) { copy.put(key, chosen->data()); };
  CommitChange change;
  co_await _commit(std::move(edit), std::move(change));
}

Task<void> NotesController::_setConfig(std::string name, Value value) {
  const Notebook& current = *_notebook;
  if (keyInConflict(current, "config")) throw Failure::state("Resolve settings conflict first");
  ValueMap config = current.config();
  config.set(std::move(name), std::move(value));
  auto settings = std::make_shared<const Value>(std::move(config));
  Edit edit = [settings](Notebook& copy) { copy.put("config", *settings); };
  CommitChange change;
  co_await _commit(std::move(edit), std::move(change));
}

Task<void> NotesController::_setPreference(std::string name, Value value) {
  ValueMap preferences = *_devicePreferences;
  preferences.set(std::move(name), std::move(value));
  CommitChange change;
  change.preferences = std::move(preferences);
  Edit unchanged;
  co_await _commit(std::move(unchanged), std::move(change));
}

Task<void> NotesController::_setVisibleSections(std::vector<std::string> sections) {
  if (sections.empty() || !std::all_of(sections.begin(), sections.end(),
                                       [](const auto& s) { return isSectionName(s); })) {
    throw Failure::format("Choose at least one section");
  }
  ValueList categories;
  for (const auto& section : sections) {
    Value category(sectionCategory(section));
    if (std::find(categories.begin(), categories.end(), category) == categories.end()) {
      categories.push_back(std::move(category));
    }
  }
  ValueMap preferences = *_devicePreferences;
  preferences.set("visibleSections", std::move(categories));
  CommitChange change;
  change.preferences = std::move(preferences);
  Edit unchanged;
  co_await _commit(std::move(unchanged), std::move(change));
}

Task<void> NotesController::_importText(std::string text) {
  auto shared = std::make_shared<const std::string>(std::move(text));
  auto parse = [](std::shared_ptr<const std::string> t) { return Notebook::importText(*t); };
  const Notebook sizeReference;
  auto imported = std::make_shared<const Notebook>(
      co_await notebookJob(parse, shared, sizeReference, shared->size()));

  const std::shared_ptr<const Notebook> current = _notebook;
  auto encode = [](std::shared_ptr<const Notebook> n) { return n->encode(); };
  std::string backupText = co_await notebookJob(encode, current, *current);
  _lastBackupPath = co_await _store.backup(std::move(backupText));

  using Sides = std::pair<std::shared_ptr<const Notebook>, std::shared_ptr<const Notebook>>;
  auto merge = [](Sides both) { return both.first->merge(*both.second); };
  Sides sides(current, imported);
  // The larger side decides where: a big import into a small notebook is big work too.
  const Notebook& larger =
      imported->revisionCount() > current->revisionCount() ? *imported : *current;
  Notebook merged = co_await notebookJob(merge, std::move(sides), larger, shared->size());
  CommitChange change;
  co_await _commit(std::move(merged), std::move(change));
}

// --- queries ---------------------------------------------------------------------------------

std::vector<std::string> NotesController::visibleSections() const {
  return visibleSections(*_devicePreferences);
}

std::vector<std::string> NotesController::visibleSections(const ValueMap& preferences) {
  std::vector<std::string> visible;
  const Value* stored = preferences.find("visibleSections");
  if (stored && stored->isList()) {
    std::set<std::string> categories;
    for (const Value& entry : stored->asList()) {
      if (const std::string* text = entry.ifString()) categories.insert(sectionCategory(*text));
    }
    for (std::string_view section : kVisibleOrder) {
      if (categories.contains(std::string(section))) visible.emplace_back(section);
    }
  } else {
    visible.assign(std::begin(kDefaultVisible), std::end(kDefaultVisible));
  }
  if (visible.empty()) visible.emplace_back("note");
  return visible;
}

bool NotesController::sectionVisible(std::string_view section) const {
  if (!isSectionName(section)) return true;
  return contains(visibleSections(), sectionCategory(section));
}

bool NotesController::featureEnabled(std::string_view name) const {
  const Value* stored = _devicePreferences->find("feature." + std::string(name));
  if (stored && stored->isBool()) return stored->asBool();
  return name == "inlineImages" || name == "pdf" || name == "calendar";
}

std::string NotesController::lastSection() const {
  const auto visible = visibleSections();
  const Value* stored = _devicePreferences->find("lastSection");
  if (const std::string* text = stored ? stored->ifString() : nullptr) {
    if (*text == "all") return *text;
    std::string category = sectionCategory(*text);
    if (contains(visible, category)) return category;
  }
  return visible.front();
}

std::string NotesController::folderLabel() const {
  if (!_connection) return {};
  for (const char* key : {"label", "path"}) {
    if (auto it = _connection->find(key); it != _connection->end()) return it->second;
  }
  return {};
}

RevisionPtr NotesController::diaryRevision() const {
  return diaryRevisionOf(*_notebook);
}

}  // namespace pelmora
