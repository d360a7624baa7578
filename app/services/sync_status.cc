// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/sync_status.h"

#include "app/services/notes_controller.h"

namespace pelmora {
namespace {

const std::string* kindOf(const ConnectionRecord* connection) {
  if (!connection) return nullptr;
  const auto kind = connection->find("kind");
  return kind == connection->end() ? nullptr : &kind->second;
}

}  // namespace

std::string syncPhaseLabel(SyncPhase phase) {
  switch (phase) {
    case SyncPhase::listing:
      return "Checking folder …";
    case SyncPhase::reading:
      return "Verifying data …";
    case SyncPhase::merging:
      return "Merging changes …";
    case SyncPhase::publishing:
      return "Uploading changes …";
    case SyncPhase::saving:
      return "Saving locally …";
  }
  return "Checking folder …";
}

std::string syncProgressText(const SyncProgress& progress) {
  std::string text = syncPhaseLabel(progress.phase);
  if (progress.total != 0) {
    text += " " + std::to_string(progress.done) + " / " + std::to_string(progress.total);
  }
  return text;
}

std::string workspaceErrorText(const std::string& text) {
  if (text.starts_with("WebDAV [")) {
    return "WebDAV connection failed. Check the folder address, login details and server "
           "availability.\n" +
           text;
  }
  return text;
}

std::string storageProviderLabel(const ConnectionRecord& connection,
                                 const std::string& folderLabel) {
  const std::string* kind = kindOf(&connection);
  const std::string name = kind ? *kind : std::string();
  if (name == "onedrive") return "OneDrive";
  if (name == "googleDrive") return "Google Drive";
  if (name == "dropbox") return "Dropbox";
  if (name == "webdav") return folderLabel.starts_with("Nextcloud · ") ? "Nextcloud" : "WebDAV";
  if (isFolderConnection(&connection)) return "Files / folder";
  return "Shared folder";
}

bool isFolderConnection(const ConnectionRecord* connection) {
  const std::string* kind = kindOf(connection);
  return kind && (*kind == "bookmark" || *kind == "tree" || *kind == "directory");
}

std::string syncTooltip(bool syncing, bool failed, bool unsynced) {
  if (syncing) return "Syncing in the background …";
  if (failed) return "Sync pending. You can keep editing locally.";
  if (!unsynced) return "Sync now";
  return "Saved locally · Sync pending";
}

std::string storageProviderLabel(const NotesController& controller) {
  if (!controller.connection()) return "Shared folder";
  return storageProviderLabel(*controller.connection(), controller.folderLabel());
}

std::string storageConnectionLabel(const NotesController& controller) {
  if (!controller.connection()) return "Local on this device";
  return "Active connection: " + storageProviderLabel(controller);
}

bool isFolderConnection(const NotesController& controller) {
  return isFolderConnection(controller.connection());
}

std::string syncTooltip(const NotesController& controller) {
  return syncTooltip(controller.syncing(), controller.syncError().has_value(),
                     controller.unsynced());
}

}  // namespace pelmora
