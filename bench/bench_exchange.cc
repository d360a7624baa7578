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
#include "toolkit/fake_clock.h"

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

}  // namespace
}  // namespace pelmora

BENCHMARK_MAIN();
