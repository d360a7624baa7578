// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/sync_status.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(SyncStatusTest, ProgressTextsCountOnlyCountablePhases) {
  const struct {
    SyncProgress progress;
    std::string text;
  } cases[] = {
      {{SyncPhase::listing, 0, 0}, "Checking folder …"},
      {{SyncPhase::reading, 0, 0}, "Verifying data …"},
      {{SyncPhase::reading, 2, 5}, "Verifying data … 2 / 5"},
      {{SyncPhase::merging, 0, 0}, "Merging changes …"},
      {{SyncPhase::publishing, 1, 2}, "Uploading changes … 1 / 2"},
      {{SyncPhase::saving, 0, 0}, "Saving locally …"},
  };
  for (const auto& c : cases) EXPECT_EQ(syncProgressText(c.progress), c.text);
}

TEST(SyncStatusTest, ProviderLabelsFollowTheConnectionKind) {
  const struct {
    std::string kind;
    std::string folderLabel;
    std::string provider;
    bool folder;
  } cases[] = {
      {"onedrive", "", "OneDrive", false},   {"googleDrive", "", "Google Drive", false},
      {"dropbox", "", "Dropbox", false},     {"webdav", "Nextcloud · home", "Nextcloud", false},
      {"webdav", "server", "WebDAV", false}, {"bookmark", "", "Files / folder", true},
      {"tree", "", "Files / folder", true},  {"directory", "/x", "Files / folder", true},
      {"ftp", "", "Shared folder", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const ConnectionRecord record{{"kind", c.kind}};
    EXPECT_EQ(storageProviderLabel(record, c.folderLabel), c.provider);
    EXPECT_EQ(isFolderConnection(&record), c.folder);
  }
  EXPECT_FALSE(isFolderConnection(nullptr));
}

TEST(SyncStatusTest, TooltipAndErrorTexts) {
  EXPECT_EQ(syncTooltip(true, true, true), "Syncing in the background …");
  EXPECT_EQ(syncTooltip(false, true, false), "Sync pending. You can keep editing locally.");
  EXPECT_EQ(syncTooltip(false, false, false), "Sync now");
  EXPECT_EQ(syncTooltip(false, false, true), "Saved locally · Sync pending");
  EXPECT_EQ(workspaceErrorText("WebDAV [keychain.unavailable]"),
            "WebDAV connection failed. Check the folder address, login details and server "
            "availability.\nWebDAV [keychain.unavailable]");
  EXPECT_EQ(workspaceErrorText("Format: Workspace checksum mismatch"),
            "Format: Workspace checksum mismatch");
}

}  // namespace
}  // namespace pelmora
