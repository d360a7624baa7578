// SPDX-License-Identifier: GPL-3.0-or-later
// Several devices, each with its own copy of the shared folder, kept in step by a simulated
// file-sync client that delivers late, out of order and in pieces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "app/services/notes_controller.h"
#include "app/services/workspace_sync.h"
#include "tests/services/sync_device.h"
#include "tests/services/temp_folder.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::slurp;
using testing::spit;
using testing::SyncDevice;
using testing::TempFolder;

// Copies new files between folder copies like a real sync client: each file reaches each other
// copy at a random later step, a ready marker often before its data packet, and a data packet
// sometimes first as a shorter file under its final name that is replaced once whole.
// Concurrent workspace markers are resolved by keeping the newer one and renaming the other
// into a ".sync-conflict-" copy.
class SimulatedSyncClient {
 public:
  SimulatedSyncClient(std::vector<std::filesystem::path> copies, std::uint32_t seed)
      : _copies(std::move(copies)), _random(seed) {}

  // Picks up files the devices created since the last scan.
  void scan() {
    resolveMarkers();
    for (std::size_t from = 0; from < _copies.size(); ++from) {
      for (const auto& entry : std::filesystem::directory_iterator(_copies[from])) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") || name.find("sync-conflict") != std::string::npos) continue;
        if (_origin.contains(name)) continue;
        if (_delivered.contains({name, from})) continue;
        _origin[name] = from;
        _content[name] = *slurp(entry.path());
        _sequence[name] = ++_counter;
        for (std::size_t to = 0; to < _copies.size(); ++to) {
          if (to != from) _pending.push_back({name, to, false});
        }
      }
    }
  }

  // Delivers some pending transfers (all when `everything`), in random order.
  void step(bool everything) {
    scan();
    std::shuffle(_pending.begin(), _pending.end(), _random);
    std::vector<Transfer> later;
    for (Transfer& transfer : _pending) {
      if (!everything && std::uniform_int_distribution<int>(0, 2)(_random) != 0) {
        later.push_back(transfer);
        continue;
      }
      const std::string& content = _content[transfer.name];
      const bool data = transfer.name.starts_with("pm-data-");
      if (!everything && data && !transfer.partial && content.size() > 4 &&
          std::uniform_int_distribution<int>(0, 3)(_random) == 0) {
        spit(_copies[transfer.to] / transfer.name, content.substr(0, content.size() / 2));
        transfer.partial = true;
        later.push_back(transfer);
        continue;
      }
      deliver(transfer.name, transfer.to);
    }
    _pending = std::move(later);
  }

  void settle() {
    while (!_pending.empty()) step(true);
    scan();
    while (!_pending.empty()) step(true);
  }

  // Every file that a device created, with the content it had when complete.
  const std::map<std::string, std::string>& content() const { return _content; }

 private:
  struct Transfer {
    std::string name;
    std::size_t to;
    bool partial;
  };

  // Two markers made concurrently: the newer one wins everywhere, the other becomes a conflict
  // copy beside it.
  void resolveMarkers() {
    const std::string marker(WorkspaceSync::markerName);
    std::optional<std::size_t> newest;
    std::set<std::string> versions;
    for (std::size_t i = 0; i < _copies.size(); ++i) {
      const auto path = _copies[i] / marker;
      if (!std::filesystem::exists(path)) continue;
      versions.insert(*slurp(path));
      if (!newest || std::filesystem::last_write_time(path) >=
                         std::filesystem::last_write_time(_copies[*newest] / marker)) {
        newest = i;
      }
    }
    if (versions.size() < 2) return;
    const std::string winner = *slurp(_copies[*newest] / marker);
    for (std::size_t i = 0; i < _copies.size(); ++i) {
      const auto path = _copies[i] / marker;
      if (std::filesystem::exists(path) && *slurp(path) != winner) {
        std::filesystem::rename(path, _copies[i] / "pelmora-workspace.sync-conflict-1.json");
        spit(path, winner);
      }
    }
    _origin[marker] = *newest;
    _content[marker] = winner;
  }

  void deliver(const std::string& name, std::size_t to) {
    const auto target = _copies[to] / name;
    spit(target, _content[name]);
    _delivered.insert({name, to});
  }

  std::vector<std::filesystem::path> _copies;
  std::mt19937 _random;
  std::map<std::string, std::size_t> _origin;
  std::map<std::string, std::string> _content;
  std::map<std::string, std::uint64_t> _sequence;
  std::set<std::pair<std::string, std::size_t>> _delivered;
  std::vector<Transfer> _pending;
  std::uint64_t _counter = 0;

 public:
  // Registers a marker that a device wrote where another marker already was delivered.
  void forget(const std::string& name) { _origin.erase(name); }
};

std::set<std::string> revisionIds(const Notebook& notebook) {
  std::set<std::string> ids;
  for (const auto& revision : notebook.revisions()) ids.insert(revision->id());
  return ids;
}

SaveItemRequest note(std::string title) {
  SaveItemRequest request;
  request.title = std::move(title);
  request.body = "body";
  request.section = "note";
  return request;
}

int roundsFromEnvironment(int fallback) {
  const char* text = std::getenv("PELMORA_SYNC_ROUNDS");
  return text ? std::atoi(text) : fallback;
}

TEST(SyncSimulationTest, DevicesConvergeOnEveryRevisionEverCreated) {
  constexpr std::size_t kDevices = 3;
  const int rounds = roundsFromEnvironment(200);
  const std::uint32_t seed = 20261215;
  std::mt19937 random(seed);
  const auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };

  TempFolder temp;
  FakeClock clock;
  std::vector<std::filesystem::path> copies;
  std::vector<std::unique_ptr<SyncDevice>> devices;
  for (std::size_t i = 0; i < kDevices; ++i) {
    copies.push_back(temp / ("copy" + std::to_string(i)));
    std::filesystem::create_directory(copies.back());
    spit(copies.back() / ".stfolder", "");
    devices.push_back(std::make_unique<SyncDevice>(clock, temp / ("profile" + std::to_string(i))));
    ASSERT_TRUE(devices.back()->initialize());
  }
  SimulatedSyncClient client(copies, seed);
  std::set<std::string> created;
  const auto remember = [&](SyncDevice& device) {
    for (const std::string& id : revisionIds(device.controller->notebook())) created.insert(id);
  };

  // The first device makes the workspace; the others join once the marker reached them.
  ASSERT_TRUE(devices[0]->connect(copies[0]));
  client.settle();
  for (std::size_t i = 1; i < kDevices; ++i) {
    ASSERT_TRUE(devices[i]->connect(copies[i])) << devices[i]->controller->error().value_or("");
  }

  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    SyncDevice& device =
        *devices[std::uniform_int_distribution<std::size_t>(0, kDevices - 1)(random)];
    NotesController& controller = *device.controller;
    const Notebook& notebook = controller.notebook();
    const auto items = notebook.items();
    const auto conflicts = notebook.conflicts();
    const int action = std::uniform_int_distribution<int>(0, 99)(random);
    if (action < 35 || items.empty()) {
      blockOn(controller.saveItem(note("note " + std::to_string(round))));
    } else if (action < 60) {
      const auto& item =
          items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
      if (std::find(conflicts.begin(), conflicts.end(), item->key()) == conflicts.end()) {
        SaveItemRequest edit = note("edit " + std::to_string(round));
        edit.key = item->key();
        edit.baseRevision = item->id();
        blockOn(controller.saveItem(edit));
      }
    } else if (action < 68) {
      const auto& item =
          items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
      blockOn(controller.deleteItem(item->key(), item->id()));
    } else if (action < 80 && !conflicts.empty()) {
      const std::string& key = conflicts.front();
      const auto heads = notebook.heads(key);
      std::vector<std::string> seen;
      for (const auto& head : heads) seen.push_back(head->id());
      blockOn(controller.resolve(
          key, heads[std::uniform_int_distribution<std::size_t>(0, heads.size() - 1)(random)],
          seen));
    } else if (action < 86) {
      const char* themes[] = {"light", "dark", "system"};
      blockOn(controller.setConfig("theme", themes[round % 3]));
    } else if (action < 90) {
      Notebook backup;
      backup.put("item:" + std::string(32, static_cast<char>('a' + round % 6)),
                 Value(ValueMap{{"id", std::string(32, static_cast<char>('a' + round % 6))},
                                {"section", "note"},
                                {"title", "imported " + std::to_string(round)},
                                {"body", ""},
                                {"done", false},
                                {"tags", ValueList{}},
                                {"createdUtc", "2024-01-01T10:00:00.000Z"},
                                {"modifiedUtc", "2024-01-01T10:00:00.000Z"}}));
      blockOn(controller.importText(backup.encode()));
    }
    remember(device);
    if (chance(40)) device.sync(chance(50));
    if (chance(30)) {
      clock.advance(chance(10) ? 45s : 500ms);
      for (auto& d : devices) d->settle();
    }
    client.step(false);
    remember(device);
  }

  for (auto& d : devices) d->settle();
  for (int pass = 0; pass < 2; ++pass) {
    client.settle();
    for (auto& d : devices) {
      d->sync(false);
      remember(*d);
    }
  }
  client.settle();
  for (auto& d : devices) d->sync(false);

  const Notebook& first = devices[0]->controller->notebook();
  for (std::size_t i = 0; i < kDevices; ++i) {
    SCOPED_TRACE(i);
    const NotesController& controller = *devices[i]->controller;
    EXPECT_FALSE(controller.syncError()) << *controller.syncError();
    EXPECT_EQ(revisionIds(controller.notebook()), created) << "no revision is lost";
    EXPECT_EQ(controller.notebook().conflicts(), first.conflicts());
    EXPECT_TRUE(controller.notebook().sameContent(first));
  }
  // Nothing a device wrote was changed afterwards, in its copy or in any other.
  for (const auto& [name, content] : client.content()) {
    for (const auto& copy : copies) EXPECT_EQ(slurp(copy / name), content) << name;
  }
  std::cout << "rounds " << rounds << ", revisions " << created.size() << ", conflicts "
            << first.conflicts().size() << ", packets "
            << std::count_if(client.content().begin(), client.content().end(),
                             [](const auto& e) { return e.first.starts_with("pm-data-"); })
            << "\n";
}

// A packet that every device had merged is damaged in every copy of the folder half-way. The
// devices fail on it for ten minutes, then set it aside; what it carried is published again by
// the devices that hold it, and they converge with nothing lost.
TEST(SyncSimulationTest, APacketDamagedMidRunIsSetAsideAndItsRevisionsPublishedAgain) {
  constexpr std::size_t kDevices = 3;
  std::mt19937 random(20261217);
  const auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  TempFolder temp;
  FakeClock clock;
  std::vector<std::filesystem::path> copies;
  std::vector<std::unique_ptr<SyncDevice>> devices;
  for (std::size_t i = 0; i < kDevices; ++i) {
    copies.push_back(temp / ("copy" + std::to_string(i)));
    std::filesystem::create_directory(copies.back());
    devices.push_back(std::make_unique<SyncDevice>(clock, temp / ("profile" + std::to_string(i))));
    ASSERT_TRUE(devices.back()->initialize());
  }
  SimulatedSyncClient client(copies, 99);
  std::set<std::string> created;
  const auto remember = [&](SyncDevice& device) {
    for (const std::string& id : revisionIds(device.controller->notebook())) created.insert(id);
  };
  ASSERT_TRUE(devices[0]->connect(copies[0]));
  client.settle();
  for (std::size_t i = 1; i < kDevices; ++i) ASSERT_TRUE(devices[i]->connect(copies[i]));

  const auto play = [&](int rounds, int first) {
    for (int round = first; round < first + rounds; ++round) {
      SyncDevice& device =
          *devices[std::uniform_int_distribution<std::size_t>(0, kDevices - 1)(random)];
      const auto items = device.controller->notebook().items();
      if (items.empty() || chance(50)) {
        blockOn(device.controller->saveItem(note("note " + std::to_string(round))));
      } else {
        SaveItemRequest edit = note("edit " + std::to_string(round));
        edit.key = items.front()->key();
        edit.baseRevision = items.front()->id();
        blockOn(device.controller->saveItem(edit));
      }
      remember(device);
      if (chance(50)) device.sync(chance(50));
      clock.advance(chance(20) ? 45s : 5s);
      for (auto& d : devices) d->settle();
      client.step(false);
      remember(device);
    }
  };
  play(30, 0);
  client.settle();
  for (auto& d : devices) d->sync(false);
  client.settle();

  // The largest packet, damaged alike in every copy (one byte changed, same size).
  std::string damaged;
  for (const auto& [name, content] : client.content()) {
    if (name.starts_with("pm-data-") &&
        (damaged.empty() || content.size() > client.content().at(damaged).size())) {
      damaged = name;
    }
  }
  ASSERT_FALSE(damaged.empty());
  std::string altered = client.content().at(damaged);
  altered[altered.size() / 2] ^= 1;
  for (const auto& copy : copies) spit(copy / damaged, altered);

  play(30, 30);
  // A device whose cache is warm reads the packet again only after fifteen minutes; then ten
  // minutes of failures, with a sync on every device each minute.
  for (int minute = 0; minute < 28; ++minute) {
    clock.advance(60s);
    client.settle();
    for (auto& d : devices) {
      d->sync(false);
      remember(*d);
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    client.settle();
    for (auto& d : devices) d->sync(false);
  }

  const Notebook& first = devices[0]->controller->notebook();
  for (std::size_t i = 0; i < kDevices; ++i) {
    SCOPED_TRACE(i);
    const NotesController& controller = *devices[i]->controller;
    EXPECT_FALSE(controller.syncError()) << *controller.syncError();
    EXPECT_EQ(controller.skippedPackets(), std::vector<std::string>{damaged});
    EXPECT_EQ(revisionIds(controller.notebook()), created) << "no revision is lost";
    EXPECT_TRUE(controller.notebook().sameContent(first));
  }
  for (const auto& copy : copies) EXPECT_EQ(slurp(copy / damaged), altered) << "left in place";
}

// The ten minutes go on across a restart of the program (or a companion that syncs once per
// run): the record of the failing packet is kept in the store folder.
TEST(SyncSimulationTest, ADamagedPacketsRecordOutlivesTheProgram) {
  TempFolder temp;
  FakeClock clock;
  const auto shared = temp / "shared";
  std::filesystem::create_directory(shared);
  const std::string id = std::string(64, 'a') + "-00000000-0000-4000-8000-000000000000";
  const std::string damaged = "pm-data-" + id + ".json";
  {
    SyncDevice device(clock, temp / "profile");
    ASSERT_TRUE(device.initialize());
    ASSERT_TRUE(blockOn(device.controller->saveItem(note("kept"))));
    ASSERT_TRUE(device.connect(shared));
    spit(shared / damaged, "{}");
    spit(shared / ("pm-ready-" + id + ".json"), "");
    EXPECT_FALSE(device.sync());
    EXPECT_EQ(device.controller->syncError(), "Format: Workspace checksum mismatch");
  }
  ASSERT_TRUE(std::filesystem::exists(temp / "profile/packet-checks.json"));
  clock.advance(11min);

  SyncDevice restarted(clock, temp / "profile");
  ASSERT_TRUE(restarted.initialize());
  restarted.settle();
  EXPECT_TRUE(restarted.sync()) << restarted.controller->syncError().value_or("");
  EXPECT_EQ(restarted.controller->skippedPackets(), std::vector<std::string>{damaged});
  EXPECT_EQ(slurp(shared / damaged), "{}");
}

TEST(SyncSimulationTest, TwoDevicesConnectingToAFreshFolderAtOnceEndInOneWorkspace) {
  TempFolder temp;
  FakeClock clock;
  const std::vector<std::filesystem::path> copies{temp / "a", temp / "b"};
  for (const auto& copy : copies) {
    std::filesystem::create_directory(copy);
    spit(copy / ".stfolder", "");
  }
  SyncDevice a(clock, temp / "profile-a");
  SyncDevice b(clock, temp / "profile-b");
  ASSERT_TRUE(a.initialize() && b.initialize());
  ASSERT_TRUE(blockOn(a.controller->saveItem(note("written on a"))));
  ASSERT_TRUE(blockOn(b.controller->saveItem(note("written on b"))));
  // Both connect before the client has carried anything across.
  ASSERT_TRUE(a.connect(copies[0]));
  ASSERT_TRUE(b.connect(copies[1]));
  ASSERT_NE(a.controller->workspaceId(), b.controller->workspaceId());

  SimulatedSyncClient client(copies, 7);
  client.settle();
  // b's marker is the newer and survives in both copies; a's packets stay behind as foreign.
  EXPECT_TRUE(std::filesystem::exists(copies[0] / "pelmora-workspace.sync-conflict-1.json"));

  EXPECT_TRUE(b.sync()) << b.controller->syncError().value_or("");
  EXPECT_FALSE(b.controller->syncError());
  EXPECT_FALSE(a.sync());
  EXPECT_EQ(a.controller->syncError(), "Format: Workspace identity changed");

  ASSERT_TRUE(a.connect(copies[0])) << a.controller->error().value_or("");
  EXPECT_EQ(a.controller->workspaceId(), b.controller->workspaceId());
  client.settle();
  EXPECT_TRUE(b.sync());
  EXPECT_TRUE(a.sync());
  EXPECT_TRUE(a.controller->notebook().sameContent(b.controller->notebook()));
  EXPECT_EQ(a.controller->notebook().items().size(), 2u);
}

}  // namespace
}  // namespace pelmora
