// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "app/services/connection_record.h"
#include "app/services/shared_folder.h"
#include "toolkit/clock.h"
#include "toolkit/platform_services.h"

namespace pelmora {

// Chooses shared folders and reopens them from their stored connection records. Every folder it
// yields is a directory folder under the 30-second limit. This build has no cloud drives and no
// keychain: their records fail to open with the messages the user is shown for them. `dialogs`
// (may be null: then `choose` yields nothing) and `clock` must outlive the gateway and the
// folders it yields. Main thread only.
class PlatformFolderGateway {
 public:
  PlatformFolderGateway(FileDialogs* dialogs, Clock& clock);

  // The folder the user picks, or nullptr when the dialog was cancelled. Checks nothing.
  Task<std::shared_ptr<SharedFolder>> choose();
  // The folder of a stored record. Throws Failure::format("Connect again on a supported device")
  // for cloud drives, Failure::webDav("keychain.unavailable") for WebDAV, and
  // Failure::format("Invalid directory credential") for anything else that is not a directory
  // record with a path. The directory itself is examined by the folder's first operation.
  Task<std::shared_ptr<SharedFolder>> open(ConnectionRecord record);
  // The folder of a directory path, as `choose` yields it.
  std::shared_ptr<SharedFolder> directory(const std::filesystem::path& path);

  bool cloudSupported() const { return false; }
  // Release the stored secrets of a dropped connection. Directory records hold none; the others
  // belong to connection kinds this build cannot hold, so there is nothing to release either.
  Task<void> forgetCloud(ConnectionRecord record);
  Task<void> forgetWebDav(ConnectionRecord record);

 private:
  FileDialogs* _dialogs;
  Clock& _clock;
};

}  // namespace pelmora
