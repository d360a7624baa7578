// SPDX-License-Identifier: GPL-3.0-or-later
// The exchange with a shared folder of 1,000 published packets: a full exchange against reading
// and hashing the same files, an incremental one with nothing new (it must read no packet and
// publish nothing), and the packet a device with one new revision publishes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/services/directory_shared_folder.h"
#include "app/services/workspace_sync.h"
#include "tests/support/fake_clock.h"

namespace pelmora {
namespace {

constexpr int kPackets = 1000;

// A directory folder that counts packet reads and creations.
class CountingFolder final : public SharedFolder {
 public:
  explicit CountingFolder(std::filesystem::path path) : _inner(std::move(path)) {}
  Task<std::vector<std::string>> list() override { return _inner.list(); }
  Task<std::string> read(std::string name) override {
    if (name.starts_with("pm-data-")) ++reads;
    return _inner.read(std::move(name));
  }
  Task<std::vector<std::string>> readMany(std::vector<std::string> names) override {
    Task<std::vector<std::string>> reading = _inner.readMany(std::move(names));
    std::vector<std::string> contents = co_await std::move(reading);
    reads += static_cast<int>(contents.size());
    co_return contents;
  }
  Task<void> create(std::string name, std::string bytes) override {
    if (name.starts_with("pm-data-")) ++created;
    return _inner.create(std::move(name), std::move(bytes));
  }
  ConnectionRecord credential() const override { return _inner.credential(); }
  int reads = 0;
  int created = 0;

 private:
  DirectorySharedFolder _inner;
};

Value note(const std::string& id, int n) {
  return Value(ValueMap{{"id", id},
                        {"section", "note"},
                        {"title", "Note " + std::to_string(n)},
                        {"body", "A short body of a note written on another device."},
                        {"done", false},
                        {"tags", ValueList{}},
                        {"createdUtc", "2026-01-05T09:00:00.000Z"},
                        {"modifiedUtc", "2026-01-05T09:00:00.000Z"}});
}

// A workspace folder with kPackets ready packets, each holding one new note, made once.
struct Workspace {
  std::filesystem::path folder;
  std::string id = "5f0c8a52-8a44-4d1b-9a57-3c1b2f6a9e01";
  Notebook all;

  Workspace() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pelmora-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    std::ofstream(folder / WorkspaceSync::markerName)
        << R"({"format":"app.tarvo.pelmora.workspace","version":1,"id":")" << id << "\"}";
    for (int n = 0; n < kPackets; ++n) {
      Notebook packet;
      const std::string entry = newEntryId();
      packet.put("item:" + entry, note(entry, n));
      all = all.merge(packet);
      const std::string bytes = WorkspaceSync::packetText(packet.encode(), id);
      const std::string hash = sha256Hex(bytes);
      const std::string uuid = newUuid();
      std::ofstream(folder / ("pm-data-" + hash + "-" + uuid + ".json"), std::ios::binary) << bytes;
      std::ofstream(folder / ("pm-ready-" + hash + "-" + uuid + ".json"));
    }
  }
  ~Workspace() { std::filesystem::remove_all(folder); }
};

Workspace& workspace() {
  static Workspace shared;
  return shared;
}

void BM_ReadAndHashPackets(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::string& name : DirectorySharedFolder::listNow(w.folder)) {
      if (!name.starts_with("pm-data-")) continue;
      const std::string content = DirectorySharedFolder::readNow(w.folder, name);
      benchmark::DoNotOptimize(sha256Hex(content));
      bytes += content.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
  }
}
// CPU time of the whole process, workers included, which is steadier than wall time on a busy
// machine; wall time is what the target is stated in.
BENCHMARK(BM_ReadAndHashPackets)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_FullExchange(benchmark::State& state) {
  Workspace& w = workspace();
  FakeClock clock;
  for (auto _ : state) {
    CountingFolder folder(w.folder);
    WorkspaceSync sync(clock);
    const Notebook combined = blockOn(sync.exchange(folder, w.id, w.all, nullptr, false));
    state.counters["packet_reads"] = folder.reads;
    state.counters["published"] = folder.created;
    benchmark::DoNotOptimize(combined.revisionCount());
  }
}
BENCHMARK(BM_FullExchange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_IncrementalExchangeNothingNew(benchmark::State& state) {
  Workspace& w = workspace();
  FakeClock clock;
  CountingFolder folder(w.folder);
  WorkspaceSync sync(clock);
  const Notebook combined = blockOn(sync.exchange(folder, w.id, w.all, nullptr, false));
  for (auto _ : state) {
    folder.reads = 0;
    folder.created = 0;
    benchmark::DoNotOptimize(blockOn(sync.exchange(folder, w.id, combined, nullptr, true)));
    state.counters["packet_reads"] = folder.reads;
    state.counters["published"] = folder.created;
  }
}
BENCHMARK(BM_IncrementalExchangeNothingNew)->Unit(benchmark::kMillisecond);

void BM_PrepareOneNewRevision(benchmark::State& state) {
  Workspace& w = workspace();
  Notebook local = w.all;
  const auto first = w.all.items().front();
  local.put(first->key(), note(first->data().get("id")->asString(), -1));
  for (auto _ : state) {
    const auto quiet = WorkspaceSync::preparePublication(w.all, w.all, w.id, false);
    const auto publication = WorkspaceSync::preparePublication(w.all, local, w.id, false);
    const Notebook packet =
        Notebook::decode(canonical(object(parseJson(*publication.packet)).at("notebook")));
    state.counters["quiet_publishes"] = quiet.packet ? 1 : 0;
    state.counters["packet_revisions"] = static_cast<double>(packet.revisionCount());
    state.counters["packet_blobs"] = static_cast<double>(packet.attachmentBlobs().size());
  }
}
BENCHMARK(BM_PrepareOneNewRevision)->Unit(benchmark::kMillisecond);

// The stages of the full exchange one by one, on one thread, with the packets already in memory:
// where the time beyond reading and hashing goes.
const std::vector<WorkspaceSync::Packet>& packetsInMemory() {
  static const std::vector<WorkspaceSync::Packet> packets = [] {
    Workspace& w = workspace();
    std::vector<WorkspaceSync::Packet> read;
    for (const std::string& name : DirectorySharedFolder::listNow(w.folder)) {
      if (!name.starts_with("pm-data-")) continue;
      read.push_back({DirectorySharedFolder::readNow(w.folder, name), name.substr(8, 64)});
    }
    return read;
  }();
  return packets;
}

std::vector<Notebook> decodedPackets() {
  std::vector<Notebook> parts;
  for (const auto& packet : packetsInMemory()) {
    parts.push_back(*WorkspaceSync::decodePacket(packet, workspace().id));
  }
  return parts;
}

void BM_StageHash(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& packet : packetsInMemory()) benchmark::DoNotOptimize(sha256Hex(packet.bytes));
  }
}
BENCHMARK(BM_StageHash)->Unit(benchmark::kMillisecond);

void BM_StageParse(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& packet : packetsInMemory()) benchmark::DoNotOptimize(parseJson(packet.bytes));
  }
}
BENCHMARK(BM_StageParse)->Unit(benchmark::kMillisecond);

// The same parse within the budget of a packet: a measuring pass, then Values built at size.
void BM_StageParseBudgeted(benchmark::State& state) {
  const JsonBudget budget{kDocumentJsonBudget.bytesPerByte, "Workspace exceeds 32 MiB"};
  for (auto _ : state) {
    for (const auto& packet : packetsInMemory()) {
      benchmark::DoNotOptimize(parseJson(packet.bytes, budget));
    }
  }
}
BENCHMARK(BM_StageParseBudgeted)->Unit(benchmark::kMillisecond);

// Hash check, parse and notebook decode of every packet, the notebooks freed again.
void BM_StageDecode(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& packet : packetsInMemory()) {
      benchmark::DoNotOptimize(WorkspaceSync::decodePacket(packet, workspace().id));
    }
  }
}
BENCHMARK(BM_StageDecode)->Unit(benchmark::kMillisecond);

// The canonical text of every freshly decoded revision, which comparing and encoding need.
void BM_StageCanonicalRecords(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto parts = std::make_unique<const std::vector<Notebook>>(decodedPackets());
    state.ResumeTiming();
    for (const Notebook& part : *parts) {
      for (const RevisionPtr& revision : part.revisions()) {
        benchmark::DoNotOptimize(revision->canonicalRecord());
      }
    }
    state.PauseTiming();
    parts.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StageCanonicalRecords)->Unit(benchmark::kMillisecond);

// The merges of the exchange: each batch of decoded packets into one notebook, then the batches
// into one, the parts freed on the way.
void BM_StageMerge(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Notebook> parts = decodedPackets();
    state.ResumeTiming();
    std::vector<Notebook> batches{Notebook()};
    batches.reserve(parts.size() / kSharedFolderBatchFiles + 2);
    for (std::size_t first = 0; first < parts.size(); first += kSharedFolderBatchFiles) {
      const std::size_t end = std::min(parts.size(), first + kSharedFolderBatchFiles);
      std::vector<Notebook> batch{Notebook()};
      batch.reserve(end - first + 1);
      for (std::size_t i = first; i < end; ++i) batch.push_back(std::move(parts[i]));
      batches.push_back(Notebook::mergeAll(std::move(batch)));
    }
    benchmark::DoNotOptimize(Notebook::mergeAll(std::move(batches)));
  }
}
BENCHMARK(BM_StageMerge)->Unit(benchmark::kMillisecond);

// The publication step after a full read: merge with the device's notebook (different revision
// objects of the same content), encode, compare; canonical texts already written.
void BM_StagePrepare(benchmark::State& state) {
  const std::vector<Notebook> parts = decodedPackets();
  const Notebook remote = Notebook::mergeAll(parts);
  for (const RevisionPtr& revision : remote.revisions()) (void)revision->canonicalRecord();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        WorkspaceSync::preparePublication(remote, workspace().all, workspace().id, false));
  }
}
BENCHMARK(BM_StagePrepare)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

BENCHMARK_MAIN();
