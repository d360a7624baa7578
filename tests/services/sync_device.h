// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/services/fs.h"
#include "app/services/notes_controller.h"
#include "app/services/platform_folder_gateway.h"
#include "tests/services/temp_folder.h"
#include "tests/support/fake_clock.h"

namespace pelmora::testing {

// One device: its own profile folder, store and controller, connected through `clock`.
class SyncDevice {
 public:
  SyncDevice(FakeClock& clock, std::filesystem::path profile)
      : _clock(clock),
        _profile(std::move(profile)),
        folders(std::make_shared<PlatformFolderGateway>(nullptr, clock)),
        controller(std::make_unique<NotesController>(FileLocalStore(_profile, Fs::posix(), clock),
                                                     folders, clock)) {}

  // Loads the (possibly missing) workspace file.
  bool initialize() { return blockOn(controller->initialize()); }
  bool connect(const std::filesystem::path& folder) {
    return blockOn(controller->connect(folders->directory(folder)));
  }
  // Runs the main loop until no sync is running and no operation is pending.
  void settle() {
    for (;;) {
      FakeClock::drainMainContext();
      if (!controller->syncing() && !controller->busy()) {
        FakeClock::drainMainContext();
        if (!controller->syncing() && !controller->busy()) return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  bool sync(bool automatic = false) {
    const bool ok = blockOn(controller->sync(automatic));
    settle();
    return ok;
  }
  const std::filesystem::path& profile() const { return _profile; }

 private:
  FakeClock& _clock;
  std::filesystem::path _profile;

 public:
  std::shared_ptr<PlatformFolderGateway> folders;
  std::unique_ptr<NotesController> controller;
};

}  // namespace pelmora::testing
