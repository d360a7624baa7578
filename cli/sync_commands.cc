// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that keep the workspace in step with a shared folder without the program: a server or
// a scheduled job can hold a copy, and tests can drive several devices from outside.
#include <string>
#include <vector>

#include "app/services/local_store.h"
#include "app/services/notes_controller.h"
#include "app/services/platform_folder_gateway.h"
#include "cli/command.h"
#include "toolkit/clock.h"
#include "toolkit/profile_lock.h"
#include "toolkit/task.h"

namespace pelmora::cli {
namespace {

// The profile lock and a controller with a folder gateway but no folder dialog.
class SyncSession {
 public:
  SyncSession()
      : _lock(ProfileLock::acquire(applicationDataFolder())),
        _folders(std::make_shared<PlatformFolderGateway>(nullptr, Clock::system())),
        _controller(blockOn(createLocalStore()), _folders, Clock::system()) {
    blockOn(_controller.initialize());
  }
  // A sync that loading started in the background must end before the controller does.
  ~SyncSession() { settle(); }

  NotesController& controller() { return _controller; }
  PlatformFolderGateway& folders() { return *_folders; }

  void settle() {
    while (_controller.syncing() || _controller.busy()) detail::iterateMainContextOnce();
  }
  bool ready(CommandIo& io) {
    if (!_controller.ready())
      io.err << _controller.error().value_or("Workspace not loaded") << "\n";
    return _controller.ready();
  }

 private:
  ProfileLock _lock;
  std::shared_ptr<PlatformFolderGateway> _folders;
  NotesController _controller;
};

void expectCount(const std::vector<std::string>& args, std::size_t count) {
  if (args.size() < count) throw UsageError("missing folder");
  if (args.size() > count) throw UsageError("too many arguments");
}

int runConnect(const std::vector<std::string>& args, CommandIo& io) {
  expectCount(args, 1);
  SyncSession session;
  if (!session.ready(io)) return 1;
  session.settle();
  NotesController& controller = session.controller();
  if (!blockOn(controller.connect(session.folders().directory(args[0])))) {
    io.err << controller.error().value_or("Not connected") << "\n";
    return 1;
  }
  io.out << controller.workspaceId().value_or("") << "\n";
  return 0;
}

int runSync(const std::vector<std::string>& args, CommandIo& io) {
  expectCount(args, 0);
  SyncSession session;
  if (!session.ready(io)) return 1;
  NotesController& controller = session.controller();
  if (!controller.connection()) {
    io.err << "Not connected to a shared folder\n";
    return 1;
  }
  const bool ok = blockOn(controller.sync(false));
  session.settle();
  if (!ok) {
    io.err << controller.syncError().value_or(controller.error().value_or("Sync failed")) << "\n";
    return 1;
  }
  return 0;
}

int runDisconnect(const std::vector<std::string>& args, CommandIo& io) {
  expectCount(args, 0);
  SyncSession session;
  if (!session.ready(io)) return 1;
  session.settle();
  NotesController& controller = session.controller();
  if (!blockOn(controller.disconnect())) {
    io.err << controller.error().value_or("Disconnect failed") << "\n";
    return 1;
  }
  return 0;
}

constexpr const char* kSyncHelp =
    "Works on the workspace of the program in the user's data folder (XDG_DATA_HOME) and fails "
    "while the program runs on the same profile. The shared folder is any directory that a "
    "file-sync client delivers to the other devices.";

}  // namespace

void addSyncCommands(CommandTable& table) {
  table.push_back({"connect", "DIR",
                   "Connect the workspace to the shared folder DIR and print the workspace id.",
                   kSyncHelp, runConnect});
  table.push_back({"sync", "", "Exchange the notebook with the connected shared folder once.",
                   kSyncHelp, runSync});
  table.push_back(
      {"disconnect", "", "Stop synchronising with the shared folder.", kSyncHelp, runDisconnect});
}

}  // namespace pelmora::cli
