// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that only read the workspace: one entry's data, and the home screen's search. They
// hold the profile lock like every workspace command, so that they never read a file the program
// is writing, but they never sync and never write.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/models/json.h"
#include "app/screens/home/home_listing.h"
#include "app/services/failure_text.h"
#include "app/services/local_store.h"
#include "app/services/notes_controller.h"
#include "app/services/workspace_file.h"
#include "cli/command.h"
#include "toolkit/profile_lock.h"

namespace pelmora::cli {
namespace {

// The profile lock, then workspace.json read and parsed as the program loads it. No controller:
// a loaded controller on a connected workspace starts a sync, and these commands never sync.
// Nothing here writes, not even the clean-up of temporary files that the store does on a load.
class ReadSession {
 public:
  ReadSession()
      : _lock(ProfileLock::acquire(applicationDataFolder())),
        _file(blockOn(createLocalStore()).file()) {
    std::error_code missing;
    if (!std::filesystem::exists(_file, missing)) return;  // nothing saved yet: an empty notebook
    try {
      _workspace = WorkspaceFile::parse(readInputFile(_file.string()));
    } catch (...) {
      _error = workspaceFailureMessage(std::current_exception());
    }
  }

  // The loaded workspace, or null after the load failure went to standard error.
  const WorkspaceFile* ready(CommandIo& io) const {
    if (!_error) return &_workspace;
    io.err << *_error << "\n";
    return nullptr;
  }

 private:
  ProfileLock _lock;
  std::filesystem::path _file;
  WorkspaceFile _workspace;
  std::optional<std::string> _error;
};

void expectOne(const std::vector<std::string>& args, const char* what) {
  if (args.empty()) throw UsageError(std::string("missing ") + what);
  if (args.size() > 1) throw UsageError("too many arguments");
}

int runShow(const std::vector<std::string>& args, CommandIo& io) {
  expectOne(args, "KEY");
  ReadSession session;
  const WorkspaceFile* workspace = session.ready(io);
  if (!workspace) return 1;
  const RevisionPtr current = workspace->notebook->current(args[0]);
  if (!current || current->deleted() || !current->data().isMap()) {
    io.err << "No entry with the key " << args[0] << "\n";
    return 1;
  }
  const Value* section = current->data().get("section");
  if (section && section->isString() && section->asString() == "diary") {
    // The diary's content is sealed; without the password there is nothing else to show.
    io.out << "The diary is protected; open it in pelmora with its password.\n";
    return 0;
  }
  io.out << canonical(current->data()) << "\n";
  return 0;
}

bool preference(const WorkspaceFile& workspace, std::string_view name) {
  const Value* value = workspace.devicePreferences.find(name);
  const bool* flag = value ? value->ifBool() : nullptr;
  return flag && *flag;
}

int runSearch(const std::vector<std::string>& args, CommandIo& io) {
  expectOne(args, "TEXT");
  ReadSession session;
  const WorkspaceFile* workspace = session.ready(io);
  if (!workspace) return 1;
  HomeListing listing;
  listing.update(*workspace->notebook,
                 NotesController::visibleSections(workspace->devicePreferences),
                 preference(*workspace, "showCompleted"));
  HomeFilters filters;
  filters.query = args[0];
  for (const HomeEntry& entry : listing.shown(filters)) {
    io.out << entryLine(entry.key(), entry.shown->data());
  }
  return 0;
}

constexpr const char* kReadHelp =
    "Only reads the workspace of the program in the user's data folder (XDG_DATA_HOME): it "
    "never syncs and never writes, and fails while the program runs on the same profile.";

}  // namespace

void addReadCommands(CommandTable& table) {
  table.push_back({"show", "KEY",
                   "Print the current data of the entry with this key as one JSON object; for "
                   "the diary only that it is protected.",
                   kReadHelp, runShow});
  table.push_back({"search", "TEXT",
                   "List the entries the home screen finds for TEXT in all its visible "
                   "sections, one line each as list prints them.",
                   kReadHelp, runSearch});
}

}  // namespace pelmora::cli
