// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <algorithm>

#include "app/services/failure_text.h"
#include "app/services/notes_controller.h"
#include "app/services/sync_status.h"
#include "app/services/workspace_sync.h"
#include "tests/services/sync_device.h"
#include "tests/services/sync_fixtures.h"
#include "tests/services/sync_test_support.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::namesWith;
using testing::spit;
using testing::SyncDevice;
using testing::TempFolder;

SaveItemRequest note(std::string title) {
  SaveItemRequest request;
  request.title = std::move(title);
  request.body = "body";
  request.section = "note";
  return request;
}

bool hasTitle(const Notebook& notebook, const std::string& title) {
  for (const auto& revision : notebook.items()) {
    if (revision->data().get("title")->asString() == title) return true;
  }
  return false;
}

class SyncCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(shared());
    ASSERT_TRUE(device.initialize());
    ASSERT_TRUE(device.connect(shared())) << device.controller->error().value_or("");
    passes = 0;
    listening = device.controller->addListener([this] {
      const auto& progress = device.controller->syncProgress();
      const bool listing = progress && *progress == SyncProgress{SyncPhase::listing, 0, 0};
      if (listing && !wasListing) ++passes;
      wasListing = listing;
    });
  }
  std::filesystem::path shared() const { return temp / "shared"; }
  NotesController& controller() { return *device.controller; }
  void save(const std::string& title) { ASSERT_TRUE(blockOn(controller().saveItem(note(title)))); }
  // Another device publishes an entry into the shared folder.
  // Publishes a note from another device and returns the name of its data packet.
  std::string publishElsewhere(const std::string& title) {
    const auto before = namesWith(shared(), "pm-data-");
    Notebook other;
    testing::addNote(other, title);
    WorkspaceSync sync(clock);
    testing::CountingFolder folder(shared());
    blockOn(sync.exchange(folder, *controller().workspaceId(), other, nullptr, false));
    for (const auto& name : namesWith(shared(), "pm-data-")) {
      if (std::find(before.begin(), before.end(), name) == before.end()) return name;
    }
    ADD_FAILURE() << "no new data packet";
    return {};
  }

  TempFolder temp;
  FakeClock clock;
  SyncDevice device{clock, temp / "profile"};
  int passes = 0;
  bool wasListing = false;
  Subscription listening;
};

TEST_F(SyncCycleTest, ConnectingWritesABackupAndPublishesTheNotebook) {
  EXPECT_TRUE(controller().lastBackupPath());
  EXPECT_TRUE(std::filesystem::exists(*controller().lastBackupPath()));
  EXPECT_EQ(controller().connection()->at("path"), shared().string());
  EXPECT_EQ(namesWith(shared(), "pm-ready-").size(), 1u);
  EXPECT_TRUE(controller().lastSyncAt());
  EXPECT_FALSE(controller().syncProgress());
  EXPECT_EQ(storageConnectionLabel("en", controller()), "Active connection: Files / folder");
  EXPECT_EQ(storageConnectionLabel("de", controller()), "Aktive Verbindung: Dateien / Ordner");
  EXPECT_EQ(storageConnectionLabel("fr", controller()), "Connexion active : Fichiers / dossier");
  EXPECT_TRUE(isFolderConnection(controller()));
}

TEST_F(SyncCycleTest, ConnectFailuresLeaveTheConnectionAsItWas) {
  TempFolder busyFolder;
  spit(busyFolder / "holiday.jpg", "x");
  EXPECT_FALSE(device.connect(busyFolder.path()));
  EXPECT_EQ(controller().error(), "Format: Choose an empty folder or a pelmora workspace");
  EXPECT_EQ(controller().connection()->at("path"), shared().string());
  EXPECT_FALSE(controller().syncProgress());
  EXPECT_EQ(testing::entryNames(busyFolder.path()), std::vector<std::string>{"holiday.jpg"});

  // Without a folder dialog the choice is cancelled: nothing changes, no backup is written.
  const auto backups = testing::entryNames(controller().store().backupFolder());
  EXPECT_TRUE(blockOn(controller().connect()));
  EXPECT_EQ(testing::entryNames(controller().store().backupFolder()), backups);
}

TEST_F(SyncCycleTest, SavesWithin400msLeadToOneSync) {
  save("one");
  clock.advance(200ms);
  save("two");
  EXPECT_TRUE(controller().unsynced());
  clock.advance(399ms);
  EXPECT_EQ(passes, 0);
  clock.advance(1ms);
  device.settle();
  EXPECT_EQ(passes, 1);
  EXPECT_FALSE(controller().unsynced());
  EXPECT_FALSE(controller().syncError());
  clock.advance(1s);
  device.settle();
  EXPECT_EQ(passes, 1);
}

TEST_F(SyncCycleTest, ManualRequestsJoinAndAddOnePassAutomaticOnesDoNot) {
  save("x");
  auto first = testing::start(controller().sync(false));
  EXPECT_TRUE(controller().syncing());
  auto automatic = testing::start(controller().sync(true));
  device.settle();
  ASSERT_TRUE(first->finished && automatic->finished);
  EXPECT_TRUE(*first->value);
  EXPECT_TRUE(*automatic->value);
  EXPECT_EQ(passes, 1);

  passes = 0;
  auto again = testing::start(controller().sync(false));
  auto manual = testing::start(controller().sync(false));
  device.settle();
  EXPECT_TRUE(*again->value && *manual->value);
  EXPECT_EQ(passes, 2) << "a manual request always gets a fresh pass";
}

TEST_F(SyncCycleTest, ASaveDuringAPassLeadsToExactlyOneMorePass) {
  // Passes are counted by their ends, not by the listing phase: the first pass shows no progress
  // while the save is busy, so the next pass's listing follows listing unseen. Each successful
  // pass stamps lastSyncAt with the wall clock, which moves on after every stamp.
  int ended = 0;
  auto stamp = controller().lastSyncAt();
  const Subscription counting = controller().addListener([&] {
    if (controller().lastSyncAt() == stamp) return;
    ++ended;
    stamp = controller().lastSyncAt();
    clock.setUtc(clock.nowUtc() + 1ms);
  });
  clock.setUtc(clock.nowUtc() + 1ms);
  // The pass reads the notebook before its first wait, so the save always comes after that.
  auto running = testing::start(controller().sync(false));
  save("during");
  device.settle();
  EXPECT_TRUE(*running->value);
  EXPECT_EQ(ended, 2);
  EXPECT_FALSE(controller().unsynced());
  WorkspaceSync reader(clock);
  testing::CountingFolder folder(shared());
  const Notebook published =
      blockOn(reader.exchange(folder, *controller().workspaceId(), Notebook(), nullptr, false));
  EXPECT_TRUE(hasTitle(published, "during"));
}

TEST_F(SyncCycleTest, AutomaticSyncsWithin15SecondsOfASuccessAreSkipped) {
  clock.advance(10s);
  EXPECT_TRUE(device.sync(true));
  EXPECT_EQ(passes, 0) << "connecting counts as a successful sync";
  clock.advance(6s);
  EXPECT_TRUE(device.sync(true));
  EXPECT_EQ(passes, 1);
  clock.advance(10s);
  save("changed");
  EXPECT_TRUE(device.sync(true));
  EXPECT_EQ(passes, 2) << "a local change is never skipped";
}

TEST_F(SyncCycleTest, ThePollRunsEvery45Seconds) {
  publishElsewhere("from the other device");
  clock.advance(45s);
  device.settle();
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(hasTitle(controller().notebook(), "from the other device"));
}

TEST_F(SyncCycleTest, AMissingFolderIsASyncErrorNotAnError) {
  std::filesystem::rename(shared(), temp / "moved");
  EXPECT_FALSE(device.sync());
  ASSERT_TRUE(controller().syncError());
  EXPECT_TRUE(controller().syncError()->starts_with("File system: Folder unavailable"));
  EXPECT_TRUE(controller().unsynced());
  EXPECT_FALSE(controller().error());
  EXPECT_EQ(syncTooltip("en", controller()), "Sync pending. You can keep editing locally.");
  std::filesystem::rename(temp / "moved", shared());
  EXPECT_TRUE(device.sync());
  EXPECT_FALSE(controller().syncError());
  EXPECT_EQ(syncTooltip("en", controller()), "Sync now");
}

TEST_F(SyncCycleTest, AnEditDuringTheExchangeEndsUpCommittedWithTheRemoteRevisions) {
  publishElsewhere("remote");
  auto running = testing::start(controller().sync(false));
  save("local edit");
  device.settle();
  EXPECT_TRUE(*running->value);
  EXPECT_TRUE(hasTitle(controller().notebook(), "remote"));
  EXPECT_TRUE(hasTitle(controller().notebook(), "local edit"));
  const Notebook stored = controller().notebook();
  SyncDevice reloaded(clock, device.profile());
  device.controller.reset();
  ASSERT_TRUE(reloaded.initialize());
  EXPECT_TRUE(reloaded.controller->notebook().sameContent(stored));
  reloaded.settle();
}

TEST_F(SyncCycleTest, DisconnectingDuringAPassCommitsAndReportsNothing) {
  publishElsewhere("remote");
  auto running = testing::start(controller().sync(false));
  ASSERT_TRUE(blockOn(controller().disconnect()));
  device.settle();
  EXPECT_FALSE(*running->value);
  EXPECT_FALSE(controller().connection());
  EXPECT_FALSE(controller().workspaceId());
  EXPECT_FALSE(controller().syncError());
  EXPECT_FALSE(controller().error());
  EXPECT_FALSE(hasTitle(controller().notebook(), "remote"));
  EXPECT_FALSE(blockOn(controller().sync(false)));
  EXPECT_EQ(storageConnectionLabel("en", controller()), "Local on this device");
  EXPECT_EQ(storageConnectionLabel("de", controller()), "Lokal auf diesem Gerät");
}

TEST_F(SyncCycleTest, AnIncompletePublicationIsRetriedFiveSecondsLater) {
  // The sync client delivered the ready marker, not yet the data packet.
  const std::string data = publishElsewhere("late");
  std::filesystem::rename(shared() / data, temp / "in-flight");
  clock.advance(45s);
  device.settle();
  EXPECT_EQ(controller().syncError(),
            "Format: Publication is still incomplete; retry after provider sync");
  std::filesystem::rename(temp / "in-flight", shared() / data);
  passes = 0;
  clock.advance(5s);
  device.settle();
  EXPECT_EQ(passes, 1);
  EXPECT_FALSE(controller().syncError());
  EXPECT_TRUE(hasTitle(controller().notebook(), "late"));
}

TEST_F(SyncCycleTest, TheQuickRetryHappensOncePerFailure) {
  const std::string data = publishElsewhere("never whole");
  std::filesystem::remove(shared() / data);
  spit(shared() / data, "{");
  clock.advance(45s);
  device.settle();
  EXPECT_EQ(controller().syncError(), "Format: Workspace checksum mismatch");
  passes = 0;
  clock.advance(5s);
  device.settle();
  EXPECT_EQ(passes, 1);
  clock.advance(35s);
  device.settle();
  EXPECT_EQ(passes, 1) << "the retry's own failure waits for the poll";
  EXPECT_FALSE(controller().error());
}

}  // namespace
}  // namespace pelmora
