// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/workspace_sync.h"

#include <gtest/gtest.h>

#include "app/models/ids.h"
#include "app/models/json.h"
#include "tests/services/sync_fixtures.h"
#include "tests/services/sync_test_support.h"
#include "tests/services/temp_folder.h"
#include "tests/support/fake_clock.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::addNote;
using testing::addNoteWithAttachment;
using testing::CountingFolder;
using testing::failureOf;
using testing::namesWith;
using testing::slurp;
using testing::spit;
using testing::TempFolder;

constexpr const char* kMarker = "pelmora-workspace.json";

std::string markerOf(const std::string& id) {
  return R"({"format":"app.tarvo.pelmora.workspace","version":1,"id":")" + id + "\"}";
}

TEST(WorkspaceIdentifyTest, CreatesTheMarkerOnlyInAnEmptyFolder) {
  const struct {
    std::vector<std::string> present;
    bool creates;
  } cases[] = {
      {{}, true},
      {{".DS_Store", "desktop.ini"}, true},
      {{".stfolder", ".stignore", ".sync_abc", "Thumbs.db"}, true},
      {{"notes.txt"}, false},
      {{".stfolder", "desktop.ini", "pm-ready-x.json"}, false},
      {{"subfolder/"}, false},
  };
  FakeClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.present));
    TempFolder temp;
    for (const std::string& name : c.present) {
      if (name.ends_with("/")) {
        std::filesystem::create_directory(temp / name.substr(0, name.size() - 1));
      } else {
        spit(temp / name, "x");
      }
    }
    DirectorySharedFolder folder(temp.path());
    WorkspaceSync sync(clock);
    if (c.creates) {
      const std::string id = blockOn(sync.identify(folder));
      EXPECT_EQ(id.size(), 36u);
      EXPECT_EQ(slurp(temp / kMarker), markerOf(id)) << "fields in order, without spaces";
      EXPECT_EQ(blockOn(sync.identify(folder)), id) << "the marker is never written twice";
    } else {
      const auto failure = failureOf(sync.identify(folder));
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->message(), "Choose an empty folder or a pelmora workspace");
      EXPECT_FALSE(std::filesystem::exists(temp / kMarker));
    }
  }
}

TEST(WorkspaceIdentifyTest, RejectsMarkersOfOtherFormats) {
  const struct {
    std::string marker;
    std::string message;
  } cases[] = {
      {R"({"format":"app.tarvo.pelmora.workspace","version":2,"id":"x"})", "Unknown workspace"},
      {R"({"format":"app.tarvo.pelmora.workspace","version":1})", "Unknown workspace"},
      {R"({"format":"app.tarvo.pelmora.workspace","version":1,"id":""})", "Unknown workspace"},
      {R"({"format":"other","version":1,"id":"x"})", "Unknown workspace"},
      {R"({"format":"app.tarvo.pelmora.workspace","version":1.0,"id":"x"})", "Unknown workspace"},
      {R"(["app.tarvo.pelmora.workspace"])", "Expected a JSON object"},
      {R"({"format":)", "Invalid JSON"},
  };
  FakeClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    TempFolder temp;
    spit(temp / kMarker, c.marker);
    DirectorySharedFolder folder(temp.path());
    WorkspaceSync sync(clock);
    const auto failure = failureOf(sync.identify(folder));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), c.message);
  }
  TempFolder temp;
  spit(temp / kMarker, R"({"version":1,"id":"any text","format":"app.tarvo.pelmora.workspace"})");
  DirectorySharedFolder folder(temp.path());
  WorkspaceSync sync(clock);
  EXPECT_EQ(blockOn(sync.identify(folder)), "any text");
}

// One shared folder with a workspace, and helpers to run exchanges on it.
class WorkspaceExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { id = blockOn(WorkspaceSync(clock).identify(folder)); }

  Notebook exchange(WorkspaceSync& sync, const Notebook& notebook, bool incremental = true) {
    return blockOn(sync.exchange(folder, id, notebook, nullptr, incremental));
  }
  std::optional<Failure> failedExchange(WorkspaceSync& sync, const Notebook& notebook) {
    return failureOf(sync.exchange(folder, id, notebook, nullptr, true));
  }
  std::vector<std::string> packets() const { return namesWith(temp.path(), "pm-data-"); }
  std::vector<std::string> readyMarkers() const { return namesWith(temp.path(), "pm-ready-"); }

  TempFolder temp;
  FakeClock clock;
  CountingFolder folder{temp.path()};
  std::string id;
};

TEST_F(WorkspaceExchangeTest, FirstExchangePublishesOnePacketEvenForAnEmptyNotebook) {
  WorkspaceSync sync(clock);
  std::vector<SyncProgress> reports;
  const Notebook combined = blockOn(sync.exchange(
      folder, id, Notebook(), [&](const SyncProgress& p) { reports.push_back(p); }, false));
  EXPECT_EQ(combined.revisionCount(), 0u);
  ASSERT_EQ(packets().size(), 1u);
  ASSERT_EQ(readyMarkers().size(), 1u);
  EXPECT_EQ(slurp(temp / readyMarkers()[0]), "");
  EXPECT_EQ(reports, (std::vector<SyncProgress>{{SyncPhase::listing, 0, 0},
                                                {SyncPhase::reading, 0, 0},
                                                {SyncPhase::merging, 0, 0},
                                                {SyncPhase::publishing, 0, 2},
                                                {SyncPhase::publishing, 1, 2},
                                                {SyncPhase::publishing, 2, 2}}));
  reports.clear();
  blockOn(sync.exchange(
      folder, id, combined, [&](const SyncProgress& p) { reports.push_back(p); }, true));
  EXPECT_EQ(packets().size(), 1u) << "a quiet device publishes nothing";
  EXPECT_EQ(reports.back(), (SyncProgress{SyncPhase::merging, 0, 0}));
}

TEST_F(WorkspaceExchangeTest, PacketBytesFollowTheLayoutAndDecode) {
  Notebook local;
  addNote(local, "Hello \"world\" \xc3\xa4");
  local.setMetadata("extra", Value(ValueMap{{"b", 1}, {"a", 2}}));
  WorkspaceSync sync(clock);
  exchange(sync, local, false);
  ASSERT_EQ(packets().size(), 1u);
  const std::string name = packets()[0];
  const std::string bytes = *slurp(temp / name);
  const std::string hash = name.substr(8, 64);
  EXPECT_EQ(sha256Hex(bytes), hash);
  const std::string uuid = name.substr(8 + 64 + 1, 36);
  EXPECT_EQ(readyMarkers()[0], "pm-ready-" + hash + "-" + uuid + ".json");
  EXPECT_EQ(bytes, "{\"notebook\":" + local.encode() + ",\"workspace\":\"" + id + "\"}");
  const ValueMap packet = object(parseJson(bytes));
  EXPECT_TRUE(Notebook::decode(canonical(packet.at("notebook"))).sameContent(local));
}

TEST_F(WorkspaceExchangeTest, DevicesSeeEachOthersRevisions) {
  Notebook a;
  Notebook b;
  const std::string keyA = addNote(a, "from a");
  const std::string keyB = addNote(b, "from b");
  WorkspaceSync syncA(clock);
  WorkspaceSync syncB(clock);
  a = exchange(syncA, a, false);
  b = exchange(syncB, b, false);
  a = exchange(syncA, a);
  EXPECT_TRUE(a.current(keyB));
  EXPECT_TRUE(b.current(keyA));
  EXPECT_TRUE(a.sameContent(b));
  EXPECT_EQ(packets().size(), 2u) << "b's packet already held a's revision with b's";
}

TEST_F(WorkspaceExchangeTest, APacketHoldsNewRevisionsTheirAncestorsAndNeededBlobs) {
  Notebook local;
  const std::string key = addNote(local, "v1");
  const std::string oldBlob = addNoteWithAttachment(local, "old attachment");
  WorkspaceSync sync(clock);
  local = exchange(sync, local, false);
  const Notebook remote = local;

  local.put(key, Value(testing::validEntry(key.substr(5), "v2")));
  const WorkspaceSync::Publication publication =
      WorkspaceSync::preparePublication(remote, local, id, false);
  ASSERT_TRUE(publication.packet);
  const Notebook packet =
      Notebook::decode(canonical(object(parseJson(*publication.packet)).at("notebook")));
  EXPECT_EQ(packet.revisionCount(), 2u) << "the new revision and its parent";
  EXPECT_TRUE(packet.attachmentBlobs().empty()) << "the folder has the old blob";
  EXPECT_EQ(publication.hash, sha256Hex(*publication.packet));
  (void)oldBlob;

  Notebook withBlob = local;
  const std::string newBlob = addNoteWithAttachment(withBlob, "new attachment");
  const auto second = WorkspaceSync::preparePublication(remote, withBlob, id, false);
  const Notebook packet2 =
      Notebook::decode(canonical(object(parseJson(*second.packet)).at("notebook")));
  ASSERT_EQ(packet2.attachmentBlobs().size(), 1u);
  EXPECT_EQ(packet2.attachmentBlobs().begin()->first, newBlob);

  EXPECT_FALSE(WorkspaceSync::preparePublication(remote, remote, id, false).packet);
  EXPECT_TRUE(WorkspaceSync::preparePublication(remote, remote, id, true).packet);
}

TEST_F(WorkspaceExchangeTest, BrokenPublicationsFailTheExchangeAndClearTheCache) {
  Notebook local;
  addNote(local, "one");
  WorkspaceSync writer(clock);
  exchange(writer, local, false);
  const std::string data = packets()[0];
  const std::string ready = readyMarkers()[0];
  const std::string original = *slurp(temp / data);

  struct Case {
    std::string name;
    std::function<void()> damage;
    std::function<void()> repair;
    std::string message;
    bool warm;  // whether the reader already merged the packet (known markers are not re-read)
  };
  const Case cases[] = {
      {"one altered byte",
       [&] {
         std::string altered = original;
         altered[altered.size() / 2] ^= 1;
         std::filesystem::remove(temp / data);
         spit(temp / data, altered);
       },
       [&] {
         std::filesystem::remove(temp / data);
         spit(temp / data, original);
       },
       "Workspace checksum mismatch", false},
      {"truncated packet",
       [&] {
         std::filesystem::remove(temp / data);
         spit(temp / data, original.substr(0, 10));
       },
       [&] {
         std::filesystem::remove(temp / data);
         spit(temp / data, original);
       },
       "Workspace checksum mismatch", false},
      {"data packet missing", [&] { std::filesystem::rename(temp / data, temp / "aside"); },
       [&] { std::filesystem::rename(temp / "aside", temp / data); },
       "Publication is still incomplete; retry after provider sync", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkspaceSync reader(clock);
    Notebook merged;
    if (c.warm) {
      merged = exchange(reader, Notebook(), false);
      EXPECT_EQ(reader.knownReadyCount(), 1u);
    }
    c.damage();
    const auto failure = failedExchange(reader, merged);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), c.message);
    EXPECT_EQ(reader.knownReadyCount(), 0u) << "the cache is cleared";
    c.repair();
    folder.packetReads = 0;
    exchange(reader, merged);
    EXPECT_EQ(folder.packetReads, 1) << "the exchange after a failure is a full one";
  }
  (void)ready;
}

// A damaged packet ends every exchange only until it has failed for ten minutes; then it is set
// aside (left in the folder, never read again while its size stays) and the rest is merged.
TEST_F(WorkspaceExchangeTest, APacketThatStaysDamagedIsSetAsideAfterTenMinutes) {
  WorkspaceSync writer(clock);
  Notebook first;
  addNote(first, "good");
  exchange(writer, first, false);
  const std::string good = packets()[0];
  Notebook second;
  const std::string lostKey = addNote(second, "carried by the damaged packet");
  WorkspaceSync otherWriter(clock);
  exchange(otherWriter, second, false);
  ASSERT_EQ(packets().size(), 2u);
  const std::string bad = packets()[0] == good ? packets()[1] : packets()[0];
  const std::string original = *slurp(temp / bad);
  const std::vector<std::string> published = namesWith(temp.path(), "pm-");

  struct Case {
    std::string name;
    std::function<void()> damage;
    std::string message;
  };
  const Case cases[] = {
      {"one altered byte",
       [&] {
         std::string altered = original;
         altered[altered.size() / 2] ^= 1;
         spit(temp / bad, altered);
       },
       "Format: Workspace checksum mismatch"},
      {"not a regular file", [&] { std::filesystem::create_directory(temp / bad); },
       "File system: Not a regular file"},
      {"over the size limit", [&] { spit(temp / bad, std::string(kMaxSharedFileBytes + 1, ' ')); },
       "Format: File exceeds 32 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(temp / bad);
    c.damage();
    WorkspaceSync reader(clock);
    // Failing exchanges for just under ten minutes: each fails on the packet.
    for (int minute = 0; minute <= 10; ++minute) {
      const auto failure = failedExchange(reader, Notebook());
      ASSERT_TRUE(failure) << minute;
      EXPECT_EQ(failure->kind() == FailureKind::Format ? "Format: " + failure->message()
                                                       : "File system: " + failure->message(),
                c.message);
      EXPECT_TRUE(reader.setAsidePackets().empty());
      clock.advance(minute < 10 ? 59s + 900ms : 1s);
    }
    const Notebook merged = exchange(reader, Notebook());
    EXPECT_EQ(reader.setAsidePackets(), std::vector<std::string>{bad});
    EXPECT_EQ(merged.items().size(), 1u) << "the good packet is merged";
    EXPECT_FALSE(merged.current(lostKey));
    EXPECT_TRUE(std::filesystem::exists(temp / bad)) << "never deleted";

    folder.packetReads = 0;
    exchange(reader, merged, false);
    EXPECT_EQ(folder.packetReads, 1) << "a full exchange reads only the good packet";

    // The writer, which holds what the packet carried, publishes it again.
    WorkspaceSync republisher(clock);
    for (int minute = 0; minute <= 10; ++minute) {
      (void)failureOf(republisher.exchange(folder, id, second, nullptr, true));
      clock.advance(61s);
    }
    const Notebook healed = exchange(republisher, second, false);
    EXPECT_TRUE(healed.current(lostKey));
    EXPECT_TRUE(exchange(reader, merged, false).current(lostKey)) << "and the reader gets it";
    // The same bytes under a new name; removed again for the next case.
    for (const std::string& name : namesWith(temp.path(), "pm-")) {
      if (std::find(published.begin(), published.end(), name) == published.end()) {
        std::filesystem::remove(temp / name);
      }
    }
  }

  // A set-aside packet that changes size is read again, as a sync client may still complete it.
  WorkspaceSync reader(clock);
  std::filesystem::remove_all(temp / bad);
  spit(temp / bad, original.substr(0, original.size() / 2));
  for (int minute = 0; minute <= 10; ++minute) {
    (void)failureOf(reader.exchange(folder, id, Notebook(), nullptr, true));
    clock.advance(61s);
  }
  ASSERT_EQ(reader.setAsidePackets(), std::vector<std::string>{bad});
  spit(temp / bad, original);
  const Notebook completed = exchange(reader, Notebook());
  EXPECT_TRUE(reader.setAsidePackets().empty());
  EXPECT_TRUE(completed.current(lostKey));
}

// A packet with a valid hash whose notebook is a list of zeros would take forty bytes of memory
// for every two of its text: it is refused before it is built.
TEST_F(WorkspaceExchangeTest, APacketDenserThanItsBudgetIsRefusedUnbuilt) {
  std::string text = R"({"notebook":{"format":"app.tarvo.pelmora","pad":[0)";
  for (int i = 0; i < 200000; ++i) text += ",0";
  text += R"(],"revisions":[],"version":2},"workspace":")" + id + "\"}";
  const std::string name = sha256Hex(text) + "-" + newUuid() + ".json";
  spit(temp / ("pm-data-" + name), text);
  spit(temp / ("pm-ready-" + name), "");
  WorkspaceSync reader(clock);
  const auto failure = failedExchange(reader, Notebook());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(), "Workspace exceeds 32 MiB");
}

TEST_F(WorkspaceExchangeTest, IgnoresPacketsWithoutMarkersAndSkipsForeignOnes) {
  Notebook local;
  const std::string key = addNote(local, "mine");
  WorkspaceSync sync(clock);
  local = exchange(sync, local, false);

  // A packet of another workspace (left by a device whose marker lost a race), intact.
  Notebook foreign;
  const std::string foreignKey = addNote(foreign, "foreign");
  const std::string bytes = WorkspaceSync::packetText(foreign.encode(), "other-workspace");
  const std::string hash = sha256Hex(bytes);
  const std::string uuid = "0b5c4a4e-2f0c-4b59-8d6c-0123456789ab";
  spit(temp / ("pm-data-" + hash + "-" + uuid + ".json"), bytes);
  spit(temp / ("pm-ready-" + hash + "-" + uuid + ".json"), "");
  // And a packet of this workspace whose marker has not arrived.
  Notebook pending;
  const std::string pendingKey = addNote(pending, "pending");
  const std::string pendingBytes = WorkspaceSync::packetText(pending.encode(), id);
  spit(temp / ("pm-data-" + sha256Hex(pendingBytes) + "-" + uuid + ".json"), pendingBytes);

  WorkspaceSync fresh(clock);
  const Notebook combined = exchange(fresh, Notebook(), false);
  EXPECT_TRUE(combined.current(key));
  EXPECT_FALSE(combined.current(foreignKey));
  EXPECT_FALSE(combined.current(pendingKey));

  // The same foreign packet with one altered byte is still caught by its hash.
  std::string altered = bytes;
  altered[5] ^= 1;
  const std::string uuid2 = "1b5c4a4e-2f0c-4b59-8d6c-0123456789ab";
  spit(temp / ("pm-data-" + hash + "-" + uuid2 + ".json"), altered);
  spit(temp / ("pm-ready-" + hash + "-" + uuid2 + ".json"), "");
  const auto failure = failedExchange(fresh, combined);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(), "Workspace checksum mismatch");
}

TEST_F(WorkspaceExchangeTest, IncrementalExchangesReadOnlyNewMarkersWithinFifteenMinutes) {
  Notebook other;
  WorkspaceSync otherSync(clock);
  WorkspaceSync sync(clock);
  Notebook local = exchange(sync, Notebook(), false);  // full; publishes the first packet
  const auto publishOne = [&](const std::string& title) {
    addNote(other, title);
    other = exchange(otherSync, other, false);
  };
  const auto readsOf = [&](const std::function<void()>& before) {
    before();
    folder.packetReads = 0;
    local = exchange(sync, local);
    return folder.packetReads;
  };

  publishOne("a");
  EXPECT_EQ(readsOf([] {}), 1) << "only the new packet";
  EXPECT_EQ(readsOf([] {}), 0) << "nothing new, and the own packet is known";
  EXPECT_EQ(readsOf([&] {
              clock.advance(10min);
              publishOne("b");
            }),
            1);
  // A full exchange reads every packet that has a ready marker.
  const auto readsAll = [&](const std::function<void()>& before) {
    before();
    const int present = static_cast<int>(readyMarkers().size());
    folder.packetReads = 0;
    local = exchange(sync, local);
    return folder.packetReads == present;
  };
  EXPECT_TRUE(readsAll([&] { clock.advance(5min); })) << "15 minutes after the full exchange";
  EXPECT_EQ(readsOf([&] { clock.advance(14min); }), 0) << "the full exchange renewed the window";
  EXPECT_TRUE(readsAll([&] { clock.setUtc(clock.nowUtc() - 1h); })) << "clock went backwards";
  EXPECT_TRUE(readsAll([&] { sync.clearCache(); }));
  EXPECT_TRUE(readsAll([&] {
    const std::string known = readyMarkers()[0];
    std::filesystem::rename(temp / known, temp / "aside");
  })) << "a known marker vanished";
  EXPECT_EQ(readsOf([] {}), 0);
  const int all = static_cast<int>(readyMarkers().size());
  folder.packetReads = 0;
  local = blockOn(sync.exchange(folder, id, local, nullptr, false));
  EXPECT_EQ(folder.packetReads, all) << "not incremental: full";

  // A different connection key (another path to the same folder) cannot use the cache.
  std::filesystem::create_directory_symlink(temp.path(), temp.path().string() + "-link");
  CountingFolder viaLink(temp.path().string() + "-link");
  blockOn(sync.exchange(viaLink, id, local, nullptr, true));
  EXPECT_EQ(viaLink.packetReads, all);
  std::filesystem::remove(temp.path().string() + "-link");
}

TEST_F(WorkspaceExchangeTest, ManyPacketsAreReadInBatchesAndMergedTogether) {
  // More packets than one batch read holds, written as other devices would.
  constexpr int kPackets = 150;
  std::vector<std::string> keys;
  for (int n = 0; n < kPackets; ++n) {
    Notebook packet;
    keys.push_back(addNote(packet, "note " + std::to_string(n)));
    const std::string bytes = WorkspaceSync::packetText(packet.encode(), id);
    const std::string name = sha256Hex(bytes) + "-" + newUuid() + ".json";
    spit(temp / ("pm-data-" + name), bytes);
    spit(temp / ("pm-ready-" + name), "");
  }
  WorkspaceSync sync(clock);
  std::vector<SyncProgress> reports;
  const Notebook combined = blockOn(sync.exchange(
      folder, id, Notebook(), [&](const SyncProgress& p) { reports.push_back(p); }, false));
  EXPECT_EQ(folder.packetReads, kPackets);
  for (const std::string& key : keys) EXPECT_TRUE(combined.current(key)) << key;
  EXPECT_EQ(combined.revisionCount(), static_cast<std::size_t>(kPackets));
  std::vector<SyncProgress> expected{{SyncPhase::listing, 0, 0}, {SyncPhase::reading, 0, kPackets}};
  for (std::uint64_t done = 1; done <= kPackets; ++done) {
    expected.push_back({SyncPhase::reading, done, kPackets});
  }
  expected.push_back({SyncPhase::merging, 0, 0});
  ASSERT_GE(reports.size(), expected.size());
  EXPECT_EQ(std::vector<SyncProgress>(reports.begin(), reports.begin() + expected.size()),
            expected);

  // A damaged packet in the second batch fails the exchange; the batch read meanwhile has
  // ended by the time the failure arrives, so the folder is not used afterwards.
  std::vector<std::string> readyInOrder;
  for (const std::string& name : DirectorySharedFolder::listNow(temp.path())) {
    if (name.starts_with("pm-ready-")) readyInOrder.push_back(name);
  }
  const std::string damaged = "pm-data-" + readyInOrder.at(kSharedFolderBatchFiles + 5).substr(9);
  std::string bytes = *slurp(temp / damaged);
  bytes[bytes.size() / 2] ^= 1;
  std::filesystem::remove(temp / damaged);
  spit(temp / damaged, bytes);
  folder.packetReads = 0;
  const auto failure = failureOf(sync.exchange(folder, id, combined, nullptr, false));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(), "Workspace checksum mismatch");
  EXPECT_EQ(sync.knownReadyCount(), 0u);
  EXPECT_EQ(folder.packetReads, static_cast<int>(readyInOrder.size()));
}

TEST_F(WorkspaceExchangeTest, FailuresOfLaterBatchesWaitForTheBatchesBeforeThem) {
  // Three batches of packets, decoded beside the reading of the next ones: whichever finishes
  // first, the failure and the progress are those of reading and decoding batch after batch.
  constexpr int kPackets = 2 * kSharedFolderBatchFiles + 20;
  for (int n = 0; n < kPackets; ++n) {
    Notebook packet;
    addNote(packet, "note " + std::to_string(n));
    const std::string bytes = WorkspaceSync::packetText(packet.encode(), id);
    const std::string name = sha256Hex(bytes) + "-" + newUuid() + ".json";
    spit(temp / ("pm-data-" + name), bytes);
    spit(temp / ("pm-ready-" + name), "");
  }
  std::vector<std::string> dataInOrder;
  for (const std::string& name : DirectorySharedFolder::listNow(temp.path())) {
    if (name.starts_with("pm-ready-")) dataInOrder.push_back("pm-data-" + name.substr(9));
  }
  const int second = kSharedFolderBatchFiles + 3;
  const int third = 2 * kSharedFolderBatchFiles + 3;
  const struct {
    std::string what;
    std::vector<int> damaged;     // one byte altered
    std::vector<int> unreadable;  // replaced by a directory
    std::string message;
    std::uint64_t progressed;
  } cases[] = {
      {"a read fails after the batch before it is in",
       {},
       {second},
       "Not a regular file",
       kSharedFolderBatchFiles},
      {"a damaged packet before a failing read", {5}, {second}, "Workspace checksum mismatch", 0},
      {"a failing read before a damaged packet",
       {third},
       {second},
       "Not a regular file",
       kSharedFolderBatchFiles},
      {"the first of two damaged batches",
       {third, second},
       {},
       "Workspace checksum mismatch",
       kSharedFolderBatchFiles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> originals;
    for (int index : c.damaged) {
      const std::string& name = dataInOrder.at(index);
      originals.emplace_back(name, *slurp(temp / name));
      std::string bytes = originals.back().second;
      bytes[bytes.size() / 2] ^= 1;
      std::filesystem::remove(temp / name);
      spit(temp / name, bytes);
    }
    for (int index : c.unreadable) {
      const std::string& name = dataInOrder.at(index);
      originals.emplace_back(name, *slurp(temp / name));
      std::filesystem::remove(temp / name);
      std::filesystem::create_directory(temp / name);
    }
    WorkspaceSync sync(clock);
    std::uint64_t progressed = 0;
    const auto failure = failureOf(sync.exchange(
        folder, id, Notebook(),
        [&](const SyncProgress& p) {
          if (p.phase == SyncPhase::reading) progressed = p.done;
        },
        false));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), c.message);
    EXPECT_EQ(progressed, c.progressed);
    for (const auto& [name, bytes] : originals) {
      std::filesystem::remove_all(temp / name);
      spit(temp / name, bytes);
    }
  }
  WorkspaceSync sync(clock);
  EXPECT_EQ(exchange(sync, Notebook(), false).revisionCount(), static_cast<std::size_t>(kPackets));
}

TEST_F(WorkspaceExchangeTest, AnotherWorkspaceInTheFolderIsAnIdentityChange) {
  WorkspaceSync sync(clock);
  const auto failure =
      failureOf(sync.exchange(folder, "some-other-id", Notebook(), nullptr, false));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message(), "Workspace identity changed");
  TempFolder empty;
  CountingFolder unmarked(empty.path());
  const auto noMarker = failureOf(sync.exchange(unmarked, id, Notebook(), nullptr, false));
  ASSERT_TRUE(noMarker);
  EXPECT_EQ(noMarker->message(), "Choose an empty folder or a pelmora workspace");
  EXPECT_TRUE(testing::entryNames(empty.path()).empty());
}

// The message of the Failure `fn` throws, "" when none.
std::string messageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "";
}

TEST(WorkspacePacketTest, DecodesLikeTheCanonicalTextOfItsNotebook) {
  const std::string workspace = "w1";
  const auto packetOf = [&](const std::string& notebook) {
    return R"({"workspace":")" + workspace + R"(","notebook":)" + notebook + "}";
  };
  // Numbers written out in full make the canonical text of this 7.5 MB packet exceed 32 MiB.
  std::string longNumbers = R"({"format":"app.tarvo.pelmora","version":2,"revisions":[],"x":[)";
  for (int i = 0; i < 1'500'000; ++i) longNumbers += i == 0 ? "1e20" : ",1e20";
  longNumbers += "]}";
  const std::string cases[] = {
      packetOf(R"({"version":2,"z":{"b":1,"a":1e20},"format":"app.tarvo.pelmora","revisions":[)"
               R"({"revision":"r1","parents":[],"modifiedUtc":"2024-01-01T10:00:00.000Z",)"
               R"("key":"config","data":{"theme":"dark","language":"en"}}]})"),
      packetOf(R"({"format":"app.tarvo.pelmora","version":2,"revisions":[{"revision":"r2",)"
               R"("key":"config","parents":["r1"],"modifiedUtc":"2024-01-01T10:00:00.000Z",)"
               R"("data":null}]})"),
      packetOf("[]"),
      R"({"workspace":"w1"})",
      "[]",
      packetOf(longNumbers),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.substr(0, 60));
    const WorkspaceSync::Packet packet{bytes, sha256Hex(bytes)};
    // The reference: the notebook written out canonically and decoded from that text.
    const auto reference = [&] {
      const ValueMap content = object(parseJson(bytes));
      const Value* notebook = content.find("notebook");
      return Notebook::decode(canonical(notebook ? *notebook : Value()));
    };
    const std::string expected = messageOf([&] { reference(); });
    EXPECT_EQ(messageOf([&] { WorkspaceSync::decodePacket(packet, workspace); }), expected);
    if (!expected.empty()) continue;
    const std::optional<Notebook> decoded = WorkspaceSync::decodePacket(packet, workspace);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->encode(), reference().encode());
    if (const Value* z = decoded->metadata().find("z")) {
      EXPECT_EQ(z->asMap().begin()->first, "a") << "maps come in canonical order";
    }
  }
  const std::string longPacket = packetOf(longNumbers);
  EXPECT_EQ(messageOf([&] {
              WorkspaceSync::decodePacket({longPacket, sha256Hex(longPacket)}, workspace);
            }),
            "Document exceeds 32 MiB");
}

// Every device refuses a packet larger than the document limit, and a combined notebook larger
// than that cannot be stored; at exactly the limit both go through and the packet reads back.
TEST(WorkspacePublicationTest, NotebookAndPacketReachTheDocumentLimitAndNoFurther) {
  const std::string workspace = "w1";
  const auto padded = [](std::size_t length) {
    Notebook notebook;
    notebook.setMetadata("padding", std::string(length, 'p'));
    return notebook;
  };
  const std::size_t notebookFrame = padded(0).encode().size();
  const std::size_t packetFrame = WorkspaceSync::packetText(padded(0).encode(), workspace).size();
  const struct {
    const char* name;
    bool publishes;    // whether the folder lacks the local notebook's content
    std::size_t size;  // of the combined notebook's encoding, or of the packet when it publishes
    bool fits;
  } cases[] = {
      {"combined notebook at the limit", false, 33'554'432, true},
      {"combined notebook one byte over", false, 33'554'433, false},
      {"packet at the limit", true, 33'554'432, true},
      {"packet one byte over", true, 33'554'433, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Notebook local = padded(c.size - (c.publishes ? packetFrame : notebookFrame));
    const Notebook remote = c.publishes ? Notebook() : local;
    std::optional<WorkspaceSync::Publication> publication;
    const std::string message = messageOf(
        [&] { publication = WorkspaceSync::preparePublication(remote, local, workspace, false); });
    if (!c.fits) {
      EXPECT_EQ(message, "Workspace exceeds 32 MiB");
      continue;
    }
    ASSERT_EQ(message, "");
    ASSERT_EQ(publication->packet.has_value(), c.publishes);
    if (!c.publishes) {
      EXPECT_EQ(publication->encoded.size(), c.size);
      continue;
    }
    EXPECT_EQ(publication->packet->size(), c.size);
    const std::optional<Notebook> read =
        WorkspaceSync::decodePacket({*publication->packet, publication->hash}, workspace);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->sameContent(local));
  }
}

}  // namespace
}  // namespace pelmora
