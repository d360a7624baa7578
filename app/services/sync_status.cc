// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/sync_status.h"

#include <array>

#include "app/l10n/pelmora_strings.h"
#include "app/services/failure_text.h"
#include "app/services/notes_controller.h"

namespace pelmora {
namespace {

const std::string* kindOf(const ConnectionRecord* connection) {
  if (!connection) return nullptr;
  const auto kind = connection->find("kind");
  return kind == connection->end() ? nullptr : &kind->second;
}

// In the order of SyncPhase.
constexpr std::array<std::string_view, 5> kPhaseLabels = {
    textKey("Checking folder …"), textKey("Verifying data …"), textKey("Merging changes …"),
    textKey("Uploading changes …"), textKey("Saving locally …")};

}  // namespace

std::string syncPhaseLabel(std::string_view language, SyncPhase phase) {
  const auto index = static_cast<std::size_t>(phase);
  return PelmoraStrings::t(language, kPhaseLabels[index < kPhaseLabels.size() ? index : 0]);
}

std::string syncProgressText(std::string_view language, const SyncProgress& progress) {
  std::string text = syncPhaseLabel(language, progress.phase);
  if (progress.total != 0) {
    text += " " + std::to_string(progress.done) + " / " + std::to_string(progress.total);
  }
  return text;
}

std::string workspaceErrorText(std::string_view language, const std::string& text) {
  if (text.starts_with("WebDAV [")) {
    return PelmoraStrings::t(language,
                             "WebDAV connection failed. Check the folder address, login details "
                             "and server availability.") +
           "\n" + text;
  }
  return workspaceFailureText(language, text);
}

std::string storageProviderLabel(std::string_view language, const ConnectionRecord& connection,
                                 const std::string& folderLabel) {
  const std::string* kind = kindOf(&connection);
  const std::string name = kind ? *kind : std::string();
  // Product names stay as they are in every language.
  if (name == "onedrive") return "OneDrive";
  if (name == "googleDrive") return "Google Drive";
  if (name == "dropbox") return "Dropbox";
  if (name == "webdav") return folderLabel.starts_with("Nextcloud · ") ? "Nextcloud" : "WebDAV";
  if (isFolderConnection(&connection)) return PelmoraStrings::t(language, "Files / folder");
  return PelmoraStrings::t(language, "Shared folder");
}

bool isFolderConnection(const ConnectionRecord* connection) {
  const std::string* kind = kindOf(connection);
  return kind && (*kind == "bookmark" || *kind == "tree" || *kind == "directory");
}

std::string syncTooltip(std::string_view language, bool syncing, bool failed, bool unsynced) {
  if (syncing) return PelmoraStrings::t(language, "Syncing in the background …");
  if (failed) return PelmoraStrings::t(language, "Sync pending. You can keep editing locally.");
  if (!unsynced) return PelmoraStrings::t(language, "Sync now");
  return PelmoraStrings::t(language, "Saved locally · Sync pending");
}

std::string storageProviderLabel(std::string_view language, const NotesController& controller) {
  if (!controller.connection()) return PelmoraStrings::t(language, "Shared folder");
  return storageProviderLabel(language, *controller.connection(), controller.folderLabel());
}

std::string storageConnectionLabel(std::string_view language, const NotesController& controller) {
  if (!controller.connection()) return PelmoraStrings::t(language, "Local on this device");
  return PelmoraStrings::t(language, "Active connection: {provider}",
                           {{"provider", storageProviderLabel(language, controller)}});
}

bool isFolderConnection(const NotesController& controller) {
  return isFolderConnection(controller.connection());
}

std::string syncTooltip(std::string_view language, const NotesController& controller) {
  return syncTooltip(language, controller.syncing(), controller.syncError().has_value(),
                     controller.unsynced());
}

}  // namespace pelmora
