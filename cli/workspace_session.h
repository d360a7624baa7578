// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/services/local_store.h"
#include "app/services/notes_controller.h"
#include "cli/command.h"
#include "toolkit/clock.h"
#include "toolkit/profile_lock.h"
#include "toolkit/task.h"

namespace pelmora::cli {

// The profile lock, then the controller on the loaded workspace; both last as long as this. The
// folder is decided before the lock is taken, because taking it creates the folder. Syncs never
// start by themselves here: a command that reads leaves the workspace as it found it, and one
// that writes changes only what it was asked to (`sync` is the command that exchanges).
class WorkspaceSession {
 public:
  WorkspaceSession()
      : _lock(ProfileLock::acquire(applicationDataFolder())),
        _controller(blockOn(createLocalStore()), Clock::system()) {
    _controller.setAutomaticSync(false);
    blockOn(_controller.initialize());
  }

  NotesController& controller() { return _controller; }

  // The controller ready, else the load failure on standard error.
  bool ready(CommandIo& io) {
    if (!_controller.ready())
      io.err << _controller.error().value_or("Workspace not loaded") << "\n";
    return _controller.ready();
  }
  // Exit status of an operation; its failure text goes to standard error.
  int outcome(bool ok, CommandIo& io) {
    if (!ok) io.err << _controller.error().value_or("Workspace not loaded") << "\n";
    return ok ? 0 : 1;
  }

 private:
  ProfileLock _lock;
  NotesController _controller;
};

}  // namespace pelmora::cli
