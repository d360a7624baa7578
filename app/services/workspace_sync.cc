// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/workspace_sync.h"

#include <algorithm>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/models/notebook_job.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr std::string_view kReadyPrefix = "pm-ready-";
constexpr std::string_view kDataPrefix = "pm-data-";
constexpr std::string_view kSuffix = ".json";
constexpr std::size_t kHashLength = 64;
constexpr std::size_t kUuidLength = 36;

Failure notEmpty() {
  return Failure::format("Choose an empty folder or a pelmora workspace");
}
Failure tooLarge() {
  return Failure::format("Workspace exceeds 32 MiB");
}

// A listed ready marker (^pm-ready-([a-f0-9]{64})-([a-f0-9-]{36})\.json$): its name, the hash
// and the uuid, as views into the listed name.
struct ReadyMarker {
  std::string_view name;
  std::string_view hash;
  std::string_view uuid;
};

std::optional<ReadyMarker> readyMarker(std::string_view name) {
  if (name.size() != kReadyPrefix.size() + kHashLength + 1 + kUuidLength + kSuffix.size() ||
      !name.starts_with(kReadyPrefix) || !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  const std::string_view hash = name.substr(kReadyPrefix.size(), kHashLength);
  const char dash = name[kReadyPrefix.size() + kHashLength];
  const std::string_view uuid = name.substr(kReadyPrefix.size() + kHashLength + 1, kUuidLength);
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  if (dash != '-' || !std::all_of(hash.begin(), hash.end(), hex) ||
      !std::all_of(uuid.begin(), uuid.end(), [&](char c) { return hex(c) || c == '-'; })) {
    return std::nullopt;
  }
  return ReadyMarker{name, hash, uuid};
}

std::string dataName(std::string_view hash, std::string_view uuid) {
  std::string name;
  name.reserve(kDataPrefix.size() + hash.size() + 1 + uuid.size() + kSuffix.size());
  name += kDataPrefix;
  name += hash;
  name += '-';
  name += uuid;
  name += kSuffix;
  return name;
}

std::string readyName(const std::string& hash, const std::string& uuid) {
  return std::string(kReadyPrefix) + hash + "-" + uuid + std::string(kSuffix);
}

// The marker's fields in their documented order, which is not the canonical one.
std::string markerText(const std::string& id) {
  return "{\"format\":" + canonical(Value(std::string(WorkspaceSync::markerFormat))) +
         ",\"version\":1,\"id\":" + canonical(Value(id)) + "}";
}

std::string markerId(const std::string& bytes) {
  const ValueMap marker = object(parseJson(bytes));
  const Value* format = marker.find("format");
  const Value* version = marker.find("version");
  const Value* id = marker.find("id");
  const bool known = format && format->ifString() &&
                     *format->ifString() == WorkspaceSync::markerFormat && version &&
                     version->ifInt() && *version->ifInt() == 1 && id && id->ifString() &&
                     !id->ifString()->empty();
  if (!known) throw Failure::format("Unknown workspace");
  return *id->ifString();
}

// A task that runs from the moment it is made and is awaited later, so that the next batch of
// packets is read while the current one is decoded. Main thread only.
template <class T>
class StartedTask {
 public:
  explicit StartedTask(Task<T> task) : _state(std::make_shared<State>()) {
    detail::runDetached<T>(std::move(task), [state = _state](detail::TaskResult<T>& result) {
      state->result = std::move(result);
      state->finished = true;
      if (auto waiter = std::exchange(state->waiter, {})) waiter.resume();
    });
  }

  // The task's result or failure; await it once. The returned tasks hold the state, not this
  // object, which may be gone by the time they run.
  Task<T> result() const { return _result(_state); }
  // Waits until the task has ended, whatever its outcome.
  Task<void> settled() const { return _settled(_state); }

 private:
  struct State {
    bool finished = false;
    detail::TaskResult<T> result;
    std::coroutine_handle<> waiter;
  };
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->finished; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    void await_resume() const noexcept {}
  };

  static Task<T> _result(std::shared_ptr<State> state) {
    Awaiter awaiter{state};
    co_await awaiter;
    co_return state->result.take();
  }
  static Task<void> _settled(std::shared_ptr<State> state) {
    Awaiter awaiter{state};
    co_await awaiter;
  }

  std::shared_ptr<State> _state;
};

// Whether a failure to read or decode one data packet says that the packet is damaged (as
// opposed to a folder, a disk or a connection in trouble, which another try may overcome).
bool isPacketDamage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Failure& f) {
    return f.kind() == FailureKind::Format ||
           (f.kind() == FailureKind::FileSystem && f.message() == "Not a regular file");
  } catch (const std::exception&) {
    return false;
  }
}

// A data packet whose checks failed, with that failure; raised from the reading and decoding of
// packets to the exchange, which decides between setting the packet aside and failing.
struct DamagedPacket {
  std::string name;
  std::exception_ptr failure;
};

std::string connectionKey(const std::string& workspaceId, const ConnectionRecord& record) {
  ValueMap connection;
  for (const auto& [key, value] : record) connection.set(key, Value(value));
  return canonical(Value(
      ValueMap{{"workspace", Value(workspaceId)}, {"connection", Value(std::move(connection))}}));
}

}  // namespace

WorkspaceSync::WorkspaceSync(Clock& clock) : _clock(clock) {}

void WorkspaceSync::clearCache() {
  _cachedKey.reset();
  _cachedBase.reset();
  _knownReady.clear();
  _lastFullExchange.reset();
}

bool WorkspaceSync::ignoredWhenEmpty(std::string_view name) {
  return name.starts_with(".") || name == "desktop.ini" || name == "Thumbs.db";
}

std::string WorkspaceSync::packetText(std::string_view canonicalNotebook,
                                      std::string_view workspaceId) {
  const std::string id = canonical(Value(std::string(workspaceId)));
  std::string text;
  text.reserve(canonicalNotebook.size() + id.size() + 27);
  text += "{\"notebook\":";
  text += canonicalNotebook;
  text += ",\"workspace\":";
  text += id;
  text += "}";
  return text;
}

Task<std::string> WorkspaceSync::identify(SharedFolder& folder) {
  std::vector<std::string> names = co_await folder.list();
  co_return co_await _identify(folder, std::move(names), true);
}

Task<std::string> WorkspaceSync::_identify(SharedFolder& folder, std::vector<std::string> names,
                                           bool allowCreate) {
  const std::string marker(markerName);
  if (std::find(names.begin(), names.end(), marker) == names.end()) {
    if (!allowCreate) throw notEmpty();
    if (!std::all_of(names.begin(), names.end(),
                     [](const std::string& name) { return ignoredWhenEmpty(name); })) {
      throw notEmpty();
    }
    std::string text = markerText(newUuid());
    co_await folder.create(marker, std::move(text));
  }
  const std::string bytes = co_await folder.read(marker);
  co_return markerId(bytes);
}

std::optional<Notebook> WorkspaceSync::decodePacket(const Packet& packet,
                                                    const std::string& workspaceId) {
  if (packet.bytes.size() > kMaxDocumentBytes) throw tooLarge();
  if (sha256Hex(packet.bytes) != packet.hash) throw Failure::format("Workspace checksum mismatch");
  const JsonBudget budget{kDocumentJsonBudget.bytesPerByte, "Workspace exceeds 32 MiB"};
  Value parsed = parseJson(packet.bytes, budget);
  if (!parsed.isMap()) throw Failure::format("Expected a JSON object");
  ValueMap* content = &parsed.asMap();
  const Value* workspace = content->find("workspace");
  const std::string* packetWorkspace = workspace ? workspace->ifString() : nullptr;
  if (!packetWorkspace) throw Failure::format("Foreign workspace packet");
  if (*packetWorkspace != workspaceId) return std::nullopt;
  Value* found = content->find("notebook");
  Value notebook = found ? std::move(*found) : Value();
  // The document limit applies to the notebook's canonical text, which can outgrow the packet
  // (numbers written out in full, escaped characters), though never by a factor of 16.
  if (packet.bytes.size() > kMaxDocumentBytes / 16 &&
      canonical(notebook).size() > kMaxDocumentBytes) {
    throw Failure::format("Document exceeds 32 MiB");
  }
  return Notebook::decodeValue(std::move(notebook));
}

WorkspaceSync::Publication WorkspaceSync::preparePublication(const Notebook& remote,
                                                             const Notebook& local,
                                                             const std::string& workspaceId,
                                                             bool folderHasNoReady) {
  Publication out{remote.merge(local), {}, std::nullopt, {}};
  const Notebook& combined = out.combined;
  out.encoded = combined.encode();
  if (out.encoded.size() > kMaxDocumentBytes) throw tooLarge();
  if (!folderHasNoReady && combined.sameContent(remote)) return out;

  // The new revisions and every ancestor: a packet decodes only with all parents present.
  Notebook packet;
  std::unordered_set<std::string> held;
  std::vector<RevisionPtr> added;
  std::vector<std::string> work;
  for (const RevisionPtr& revision : combined.revisions()) {
    if (!remote.revision(revision->id())) work.push_back(revision->id());
  }
  while (!work.empty()) {
    const std::string id = std::move(work.back());
    work.pop_back();
    if (held.contains(id)) continue;
    const RevisionPtr revision = combined.revision(id);
    if (!revision) continue;
    held.insert(id);
    added.push_back(revision);
    packet.insert(revision->clone());
    for (const std::string_view parent : revision->parents()) work.emplace_back(parent);
  }

  std::vector<std::string> blobs;
  std::unordered_set<std::string> blobSet;
  const auto addBlob = [&](const std::string& hash) {
    if (blobSet.insert(hash).second) blobs.push_back(hash);
  };
  for (const auto& [hash, blob] : combined.attachmentBlobs()) {
    if (!remote.attachmentBlob(hash)) addBlob(hash);
  }
  for (const RevisionPtr& revision : added) {
    if (!revision->isItem()) continue;
    const Value* attachments = revision->data().get("attachments");
    const ValueList* list = attachments ? attachments->ifList() : nullptr;
    if (!list) continue;
    for (const Value& attachment : *list) {
      const Value* hash = attachment.get("hash");
      if (hash && hash->ifString()) addBlob(*hash->ifString());
    }
  }
  for (const std::string& hash : blobs) {
    const std::string* text = combined.attachmentBlob(hash);
    if (!text) throw Failure::format("Missing attachment blob");
    packet.setAttachmentBlob(hash, *text);
  }
  packet.shareMetadata(combined);

  std::string bytes = packetText(packet.encode(), workspaceId);
  if (bytes.size() > kMaxDocumentBytes) throw tooLarge();
  out.hash = sha256Hex(bytes);
  out.packet = std::move(bytes);
  return out;
}

Task<Notebook> WorkspaceSync::exchange(SharedFolder& folder, std::string workspaceId,
                                       Notebook notebook, ProgressCallback onProgress,
                                       bool incremental) {
  bool failed = false;
  std::exception_ptr failure;
  Notebook result;
  try {
    result = co_await _exchange(folder, std::move(workspaceId), std::move(notebook),
                                std::move(onProgress), incremental);
  } catch (...) {
    failed = true;
    failure = std::current_exception();
  }
  if (failed) {
    clearCache();
    std::rethrow_exception(failure);
  }
  co_return result;
}

Task<Notebook> WorkspaceSync::_exchange(SharedFolder& folder, std::string workspaceId,
                                        Notebook notebook, ProgressCallback onProgress,
                                        bool incremental) {
  const auto report = [&](SyncPhase phase, std::uint64_t done, std::uint64_t total) {
    if (onProgress) onProgress(SyncProgress{phase, done, total});
  };
  report(SyncPhase::listing, 0, 0);
  const std::vector<std::string> names = co_await folder.list();
  const std::string folderId = co_await _identify(folder, names, false);
  if (folderId != workspaceId) throw Failure::format("Workspace identity changed");
  const std::string key = connectionKey(workspaceId, folder.credential());

  // Views into `names`, which outlives them: a folder of many packets lists thousands of names.
  std::vector<ReadyMarker> ready;
  std::unordered_set<std::string_view> readySet;
  for (const std::string& name : names) {
    if (const auto marker = readyMarker(name); marker && readySet.insert(name).second) {
      ready.push_back(*marker);
    }
  }
  const std::unordered_set<std::string_view> listed(names.begin(), names.end());

  // The failure record belongs to one folder and workspace; packets no longer listed leave it,
  // and a set-aside packet whose size changed is read again.
  if (_suspectsKey != key) {
    _suspects.clear();
    _suspectsKey = key;
  }
  std::erase_if(_suspects, [&](const auto& entry) { return !listed.contains(entry.first); });
  co_await _reviewSetAside(folder);
  const auto setAside = [&](std::string_view data) {
    const auto found = _suspects.find(std::string(data));
    return found != _suspects.end() && found->second.setAside;
  };

  const auto now = _clock.nowUtc();
  const bool useCache =
      incremental && _cachedKey == key && _cachedBase && _lastFullExchange &&
      now >= *_lastFullExchange && now - *_lastFullExchange < cacheWindow &&
      std::all_of(_knownReady.begin(), _knownReady.end(),
                  [&](const std::string& name) { return readySet.contains(name); });
  std::unordered_set<std::string_view> known;
  if (useCache) known.insert(_knownReady.begin(), _knownReady.end());

  Notebook remote;
  if (useCache) {
    // Jobs take their argument by reference: see "co_await under GCC 12" in doc/architecture.md.
    auto start = [](const std::shared_ptr<const std::string>& base) {
      return Notebook::decode(*base);
    };
    const Notebook sizeReference;
    remote = co_await notebookJob(start, _cachedBase, sizeReference, _cachedBase->size());
  }

  // The packets to read, up to the first ready marker whose data packet has not arrived yet
  // (known markers included: they are skipped, but their packet must still be there).
  std::vector<PacketName> toRead;
  bool incomplete = false;
  std::uint64_t count = 0;
  std::unordered_set<std::string_view> skipped;
  for (const ReadyMarker& marker : ready) {
    const bool isKnown = known.contains(marker.name);
    if (incomplete) {
      if (!isKnown) ++count;
      continue;
    }
    std::string packet = dataName(marker.hash, marker.uuid);
    if (!listed.contains(packet)) {
      if (!isKnown) ++count;
      incomplete = true;
    } else if (setAside(packet)) {
      skipped.insert(marker.name);
    } else if (!isKnown) {
      ++count;
      toRead.push_back(PacketName{std::move(packet), std::string(marker.hash)});
    }
  }

  std::uint64_t merged = 0;
  const auto onPacket = [&] { report(SyncPhase::reading, ++merged, count); };
  PacketsRead read;
  for (;;) {
    report(SyncPhase::reading, 0, count);
    merged = 0;
    std::optional<DamagedPacket> damaged;
    try {
      Task<PacketsRead> reading = _readPackets(folder, toRead, workspaceId, onPacket);
      read = co_await std::move(reading);
    } catch (const DamagedPacket& packet) {
      damaged = packet;
    }
    if (!damaged) break;
    const bool asideNow = co_await _recordFailure(folder, damaged->name);
    if (!asideNow) std::rethrow_exception(damaged->failure);
    // Read the rest again without it: the revisions it carried reach the folder once more from
    // the devices that hold them, since each publishes what the readable packets lack.
    for (const ReadyMarker& marker : ready) {
      if (dataName(marker.hash, marker.uuid) == damaged->name) skipped.insert(marker.name);
    }
    std::erase_if(toRead, [&](const PacketName& p) { return p.data == damaged->name; });
    --count;
  }
  // Every packet read passed its checks, so none of them is a suspect any longer (one that was
  // not read, being known from the cache, stays one).
  for (const PacketName& packet : toRead) {
    const auto found = _suspects.find(packet.data);
    if (found != _suspects.end() && !found->second.setAside) _suspects.erase(found);
  }
  if (incomplete) {
    throw Failure::format("Publication is still incomplete; retry after provider sync");
  }

  report(SyncPhase::merging, 0, 0);
  const bool noReady = ready.empty();
  auto prepare = [workspaceId, noReady](std::pair<std::vector<Notebook>, Notebook>&& sides) {
    return preparePublication(Notebook::mergeAll(std::move(sides.first)), sides.second, workspaceId,
                              noReady);
  };
  const std::size_t workBytes = std::max(notebook.blobTextLength(), read.bytes);
  std::vector<Notebook> remoteParts{std::move(remote)};
  for (Notebook& part : read.parts) remoteParts.push_back(std::move(part));
  // Named, not temporaries: see "co_await under GCC 12" in doc/architecture.md.
  std::pair<std::vector<Notebook>, Notebook> sides(std::move(remoteParts), notebook);
  Task<Publication> preparing = notebookJob(prepare, std::move(sides), notebook, workBytes);
  Publication publication = co_await std::move(preparing);

  std::vector<std::string> knownReady;
  knownReady.reserve(ready.size() + 1);
  for (const ReadyMarker& marker : ready) {
    // A set-aside packet stays unknown, so that each exchange sees whether it changed.
    if (!skipped.contains(marker.name)) knownReady.emplace_back(marker.name);
  }
  if (publication.packet) {
    report(SyncPhase::publishing, 0, 2);
    const std::string uuid = newUuid();
    std::string data = dataName(publication.hash, uuid);
    co_await folder.create(std::move(data), std::move(*publication.packet));
    report(SyncPhase::publishing, 1, 2);
    const std::string marker = readyName(publication.hash, uuid);
    std::string readyFile = marker;
    std::string noBytes;
    co_await folder.create(std::move(readyFile), std::move(noBytes));
    report(SyncPhase::publishing, 2, 2);
    if (!readySet.contains(marker)) knownReady.push_back(marker);
  }

  _cachedKey = key;
  _cachedBase = std::make_shared<const std::string>(std::move(publication.encoded));
  _knownReady = std::move(knownReady);
  if (!useCache) _lastFullExchange = _clock.nowUtc();
  co_return std::move(publication.combined);
}

Notebook WorkspaceSync::_decodeBatch(const Batch& read, const std::string& workspaceId) {
  const std::vector<Packet>& packets = read.packets;
  std::vector<Notebook> parts{Notebook()};
  parts.reserve(packets.size() + 1);
  for (std::size_t i = 0; i < packets.size(); ++i) {
    std::optional<Notebook> decoded;
    try {
      decoded = decodePacket(packets[i], workspaceId);
    } catch (...) {
      if (!isPacketDamage(std::current_exception())) throw;
      throw DamagedPacket{read.names.at(i), std::current_exception()};
    }
    if (decoded) parts.push_back(std::move(*decoded));
  }
  // One notebook per batch: every notebook carries indexes of its own, which cost more to copy
  // and to free than the few revisions of a typical packet.
  Notebook batch = Notebook::mergeAll(std::move(parts));
  // Merging compares these revisions and encoding the combined notebook writes them out, both
  // through their canonical text: written here, it is made beside the folder reads instead of
  // after them.
  for (const RevisionPtr& revision : batch.revisions()) (void)revision->canonicalRecord();
  return batch;
}

Task<WorkspaceSync::PacketsRead> WorkspaceSync::_readPackets(SharedFolder& folder,
                                                             std::vector<PacketName> toRead,
                                                             std::string workspaceId,
                                                             std::function<void()> onPacket) {
  // Batches are read one after another and, when there are several and more than one core,
  // decoded on workers beside the reading, as many at a time as there are cores; a single batch
  // is decoded as any notebook work is, inline when small. Results are taken in batch order, so
  // that progress, the failure raised and the parts merged come out as if each batch were read
  // and decoded in turn.
  struct Decoding {
    StartedTask<Notebook> part;
    std::size_t packets = 0;
    std::size_t bytes = 0;
  };
  const bool pipelined =
      std::thread::hardware_concurrency() > 1 && toRead.size() > kSharedFolderBatchFiles;
  const std::size_t lanes =
      pipelined ? std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4) : 1;
  PacketsRead out;
  std::size_t unfolded = 0;
  const Notebook sizeReference;
  // Jobs take their argument by reference: see "co_await under GCC 12" in doc/architecture.md.
  const auto decode = [workspaceId](const std::shared_ptr<const Batch>& packets) {
    return _decodeBatch(*packets, workspaceId);
  };
  const auto fold = [](std::vector<Notebook>&& parts) {
    return Notebook::mergeAll(std::move(parts));
  };
  std::size_t next = 0;
  std::optional<StartedTask<std::vector<std::string>>> reading;
  std::deque<Decoding> decoding;
  std::vector<std::string> batchNames;
  const auto startRead = [&] {
    const std::size_t end = std::min(toRead.size(), next + kSharedFolderBatchFiles);
    batchNames.clear();
    batchNames.reserve(end - next);
    for (std::size_t i = next; i < end; ++i) batchNames.push_back(toRead[i].data);
    std::vector<std::string> names = batchNames;
    reading.emplace(folder.readMany(std::move(names)));
  };
  std::vector<std::string> failedBatch;
  const auto startDecode = [&](std::shared_ptr<const Batch> packets, std::size_t bytes) {
    const std::size_t count = packets->packets.size();
    Task<Notebook> job =
        pipelined ? runInWorker([decode, packets = std::move(packets)] { return decode(packets); },
                                kNotebookWorkerName)
                  : notebookJob(decode, std::move(packets), sizeReference, bytes);
    decoding.push_back(Decoding{StartedTask<Notebook>(std::move(job)), count, bytes});
  };

  if (!toRead.empty()) startRead();
  // A failed read is raised only once the batches before it are in: their failures come first.
  std::exception_ptr readFailure;
  std::exception_ptr failure;
  while (!failure && (reading || !decoding.empty())) {
    if (reading && decoding.size() < lanes) {
      Task<std::vector<std::string>> batchRead = reading->result();
      reading.reset();
      std::vector<std::string> contents;
      try {
        contents = co_await std::move(batchRead);
        if (contents.empty()) throw Failure::fileSystem("Cannot read file", toRead[next].data);
      } catch (...) {
        readFailure = std::current_exception();
        failedBatch = batchNames;
        continue;
      }
      auto packets = std::make_shared<Batch>();
      packets->packets.reserve(contents.size());
      packets->names.reserve(contents.size());
      std::size_t bytes = 0;
      for (std::string& content : contents) {
        bytes += content.size();
        packets->names.push_back(toRead[next].data);
        packets->packets.push_back(Packet{std::move(content), std::move(toRead[next].hash)});
        ++next;
      }
      if (next < toRead.size()) startRead();
      startDecode(std::move(packets), bytes);
      continue;
    }
    try {
      Task<Notebook> decoded = decoding.front().part.result();
      const std::size_t packets = decoding.front().packets;
      const std::size_t bytes = decoding.front().bytes;
      decoding.pop_front();
      Notebook part = co_await std::move(decoded);
      out.parts.push_back(std::move(part));
      out.bytes += bytes;
      unfolded += bytes;
      for (std::size_t i = 0; i < packets; ++i) onPacket();
      if (unfolded >= kMaxDocumentBytes) {
        // Large packets repeat their attachments; folding the parts keeps one copy of each.
        Task<Notebook> folding = notebookJob(fold, std::move(out.parts), sizeReference, unfolded);
        Notebook folded = co_await std::move(folding);
        out.parts.clear();
        out.parts.push_back(std::move(folded));
        unfolded = 0;
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    // The folder must outlive its operations: the read in flight ends before the failure leaves,
    // and so do the decodes, which would otherwise go on for nothing.
    if (reading) {
      Task<void> settling = reading->settled();
      co_await std::move(settling);
    }
    while (!decoding.empty()) {
      Task<void> settling = decoding.front().part.settled();
      decoding.pop_front();
      co_await std::move(settling);
    }
    std::rethrow_exception(failure);
  }
  if (readFailure && isPacketDamage(readFailure)) {
    // The batch failed as a whole; reading its files one by one finds the one to blame.
    for (const std::string& name : failedBatch) {
      std::exception_ptr single;
      try {
        std::string one = name;
        Task<std::string> reading = folder.read(std::move(one));
        (void)co_await std::move(reading);
      } catch (...) {
        single = std::current_exception();
      }
      if (single) {
        if (isPacketDamage(single)) throw DamagedPacket{name, single};
        std::rethrow_exception(single);
      }
    }
  }
  if (readFailure) std::rethrow_exception(readFailure);
  co_return out;
}

std::vector<std::string> WorkspaceSync::setAsidePackets() const {
  std::vector<std::string> names;
  for (const auto& [name, suspect] : _suspects) {
    if (suspect.setAside) names.push_back(name);
  }
  return names;
}

Value WorkspaceSync::failureRecord() const {
  ValueList packets;
  for (const auto& [name, suspect] : _suspects) {
    const auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(suspect.since.time_since_epoch())
            .count();
    packets.push_back(
        ValueMap{{"name", name},
                 {"setAside", suspect.setAside},
                 {"since", static_cast<long long>(since)},
                 {"size", suspect.size ? Value(static_cast<long long>(*suspect.size)) : Value()}});
  }
  return ValueMap{{"connection", _suspectsKey}, {"packets", std::move(packets)}};
}

void WorkspaceSync::restoreFailureRecord(const Value& record) {
  const Value* connection = record.get("connection");
  const Value* packets = record.get("packets");
  if (!connection || !connection->isString() || !packets || !packets->isList()) return;
  std::map<std::string, Suspect> restored;
  for (const Value& packet : packets->asList()) {
    const Value* name = packet.get("name");
    const Value* setAside = packet.get("setAside");
    const Value* since = packet.get("since");
    const Value* size = packet.get("size");
    if (!name || !name->isString() || !setAside || !setAside->isBool() || !since ||
        !since->isInt() || !size || !(size->isNull() || (size->isInt() && size->asInt() >= 0))) {
      return;
    }
    Suspect suspect;
    suspect.since = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::microseconds(since->asInt())));
    suspect.setAside = setAside->asBool();
    if (size->isInt()) suspect.size = static_cast<std::uint64_t>(size->asInt());
    restored[name->asString()] = suspect;
  }
  _suspectsKey = connection->asString();
  _suspects = std::move(restored);
}

Task<bool> WorkspaceSync::_recordFailure(SharedFolder& folder, std::string name) {
  std::optional<std::uint64_t> size;
  std::string lookup = name;
  Task<std::optional<std::uint64_t>> sizing = folder.entrySize(std::move(lookup));
  size = co_await std::move(sizing);
  const auto now = _clock.nowUtc();
  auto found = _suspects.find(name);
  // A file that changed size (a delivery that went on) or a clock that went back starts anew.
  if (found == _suspects.end() || found->second.size != size || now < found->second.since) {
    _suspects[name] = Suspect{size, now, false};
    co_return false;
  }
  if (now - found->second.since < setAsideAfter) co_return false;
  found->second.setAside = true;
  co_return true;
}

Task<void> WorkspaceSync::_reviewSetAside(SharedFolder& folder) {
  std::vector<std::string> changed;
  for (const auto& [name, suspect] : _suspects) {
    if (!suspect.setAside) continue;
    std::string lookup = name;
    Task<std::optional<std::uint64_t>> sizing = folder.entrySize(std::move(lookup));
    const std::optional<std::uint64_t> size = co_await std::move(sizing);
    if (size != suspect.size) changed.push_back(name);
  }
  for (const std::string& name : changed) _suspects.erase(name);
}

}  // namespace pelmora
