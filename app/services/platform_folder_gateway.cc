// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/platform_folder_gateway.h"

#include "app/services/directory_shared_folder.h"
#include "app/services/timed_shared_folder.h"
#include "toolkit/failure.h"

namespace pelmora {

PlatformFolderGateway::PlatformFolderGateway(FileDialogs* dialogs, Clock& clock)
    : _dialogs(dialogs), _clock(clock) {}

std::shared_ptr<SharedFolder> PlatformFolderGateway::directory(const std::filesystem::path& path) {
  return std::make_shared<TimedSharedFolder>(std::make_shared<DirectorySharedFolder>(path), _clock);
}

Task<std::shared_ptr<SharedFolder>> PlatformFolderGateway::choose() {
  if (!_dialogs) co_return nullptr;
  std::string title = "Choose a shared folder";
  std::optional<std::filesystem::path> path = co_await _dialogs->chooseDirectory(std::move(title));
  if (!path) co_return nullptr;
  co_return directory(*path);
}

Task<std::shared_ptr<SharedFolder>> PlatformFolderGateway::open(ConnectionRecord record) {
  const auto kind = record.find("kind");
  const std::string kindText = kind == record.end() ? std::string() : kind->second;
  if (kindText == "onedrive" || kindText == "googleDrive" || kindText == "dropbox") {
    throw Failure::format("Connect again on a supported device");
  }
  if (kindText == "webdav") throw Failure::webDav("keychain.unavailable");
  const auto path = record.find("path");
  if (kindText != "directory" || path == record.end() || path->second.empty()) {
    throw Failure::format("Invalid directory credential");
  }
  co_return directory(path->second);
}

Task<void> PlatformFolderGateway::forgetCloud(ConnectionRecord record) {
  (void)record;
  co_return;
}

Task<void> PlatformFolderGateway::forgetWebDav(ConnectionRecord record) {
  (void)record;
  co_return;
}

}  // namespace pelmora
