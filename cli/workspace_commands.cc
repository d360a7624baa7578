// SPDX-License-Identifier: GPL-3.0-or-later
// Commands on the workspace of this user, through the same store and controller as the program.
// Each holds the profile lock, so they never run beside the program on the same profile.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/models/entry_helpers.h"
#include "app/models/json.h"
#include "app/services/atomic_write.h"
#include "app/services/local_store.h"
#include "app/services/notes_controller.h"
#include "cli/command.h"
#include "cli/workspace_session.h"
#include "toolkit/clock.h"
#include "toolkit/failure.h"
#include "toolkit/profile_lock.h"

namespace pelmora::cli {
namespace {

// Parses "--name value" options; `repeatable` ones may come more than once.
std::vector<std::pair<std::string, std::string>> parseOptions(
    const std::vector<std::string>& args, const std::set<std::string>& names,
    const std::set<std::string>& repeatable) {
  std::vector<std::pair<std::string, std::string>> options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (!names.contains(name)) throw UsageError("unexpected argument '" + name + "'");
    if (i + 1 >= args.size()) throw UsageError("missing value for " + name);
    const bool seen = std::any_of(options.begin(), options.end(),
                                  [&](const auto& option) { return option.first == name; });
    if (seen && !repeatable.contains(name)) throw UsageError(name + " given twice");
    options.emplace_back(name, args[++i]);
  }
  return options;
}

const std::string* option(const std::vector<std::pair<std::string, std::string>>& options,
                          const std::string& name) {
  for (const auto& [key, value] : options) {
    if (key == name) return &value;
  }
  return nullptr;
}

void expectCount(const std::vector<std::string>& args, std::size_t count, const char* what) {
  if (args.size() < count) throw UsageError(std::string("missing ") + what);
  if (args.size() > count) throw UsageError("too many arguments");
}

std::string textOf(const Value& data, std::string_view key) {
  const Value* value = data.get(key);
  return value && value->isString() ? value->asString() : std::string();
}

int runStatus(const std::vector<std::string>& args, CommandIo& io) {
  expectCount(args, 0, "");
  WorkspaceSession session;
  NotesController& c = session.controller();
  ValueMap status;
  status.set("ready", c.ready());
  status.set("error", c.error() ? Value(*c.error()) : Value());
  status.set("entries", static_cast<long long>(c.notebook().items().size()));
  status.set("conflicts", static_cast<long long>(c.notebook().conflicts().size()));
  status.set("connected", c.connection() != nullptr);
  status.set("folderLabel", c.folderLabel());
  status.set("workspaceId", c.workspaceId() ? Value(*c.workspaceId()) : Value());
  io.out << canonical(Value(std::move(status))) << "\n";
  // A workspace that failed to load is a failure for scripts too; the state above says why.
  return c.ready() ? 0 : 1;
}

int runList(const std::vector<std::string>& args, CommandIo& io) {
  const auto options = parseOptions(args, {"--section"}, {});
  const std::string* section = option(options, "--section");
  WorkspaceSession session;
  if (!session.ready(io)) return 1;
  for (const auto& item : session.controller().notebook().items()) {
    const Value& data = item->data();
    const std::string itemSection = textOf(data, "section");
    if (section && itemSection != *section) continue;
    io.out << entryLine(item->key(), data);
  }
  return 0;
}

int runAdd(const std::vector<std::string>& args, CommandIo& io) {
  const auto options =
      parseOptions(args, {"--section", "--title", "--body", "--tag", "--due", "--flag"}, {"--tag"});
  const std::string* section = option(options, "--section");
  const std::string* title = option(options, "--title");
  if (!section) throw UsageError("missing --section");
  if (!title) throw UsageError("missing --title");
  SaveItemRequest request;
  request.section = *section;
  request.title = *title;
  if (const std::string* body = option(options, "--body")) request.body = *body;
  // Each --tag is tag text as the editor takes it, so that the companion stores no tag the
  // editor could not: no empty tag, no repeat, none with a comma.
  std::string tagText;
  for (const auto& [name, value] : options) {
    if (name == "--tag") tagText += value + ",";
  }
  request.tags = tagsFromText(tagText);
  const std::string* due = option(options, "--due");
  const std::string* flag = option(options, "--flag");
  if (due || flag) {
    EntryDetails details;
    if (due) details.dueDate = *due;
    if (flag) details.flag = *flag;
    request.details = details;
  }

  WorkspaceSession session;
  if (!session.ready(io)) return 1;
  NotesController& c = session.controller();
  const std::vector<std::string> before = c.notebook().keys();
  if (!blockOn(c.saveItem(request))) return session.outcome(false, io);
  for (const auto& key : c.notebook().keys()) {
    if (!std::binary_search(before.begin(), before.end(), key) && key.starts_with("item:")) {
      io.out << key << "\n";
    }
  }
  return 0;
}

int runDelete(const std::vector<std::string>& args, CommandIo& io) {
  expectCount(args, 1, "KEY");
  WorkspaceSession session;
  if (!session.ready(io)) return 1;
  NotesController& c = session.controller();
  const RevisionPtr current = c.notebook().current(args[0]);
  const std::string revision = current && !current->deleted() ? current->id() : std::string();
  return session.outcome(blockOn(c.deleteItem(args[0], revision)), io);
}

int runExportBackup(const std::vector<std::string>& args, CommandIo& io) {
  expectCount(args, 1, "FILE");
  WorkspaceSession session;
  if (!session.ready(io)) return 1;
  const std::filesystem::path target = std::filesystem::absolute(args[0]);
  atomicWrite(*Fs::posix(), target, session.controller().notebook().encode());
  return 0;
}

int runImportBackup(const std::vector<std::string>& args, CommandIo& io) {
  expectCount(args, 1, "FILE");
  const std::string text = readInputFile(args[0]);
  WorkspaceSession session;
  if (!session.ready(io)) return 1;
  NotesController& c = session.controller();
  if (!blockOn(c.importText(text))) return session.outcome(false, io);
  io.out << c.lastBackupPath().value_or("") << "\n";
  return 0;
}

constexpr const char* kWorkspaceHelp =
    "Works on the workspace of the program in the user's data folder (XDG_DATA_HOME) and fails "
    "while the program runs on the same profile.";

}  // namespace

void addWorkspaceCommands(CommandTable& table) {
  table.push_back({"status", "", "Print the state of the workspace as one JSON object.",
                   kWorkspaceHelp, runStatus});
  table.push_back({"list", "[--section S]",
                   "List the current entries: key, section, modifiedUtc and title, tab-separated.",
                   kWorkspaceHelp, runList});
  table.push_back({"add",
                   "--section S --title T [--body B] [--tag X]... [--due YYYY-MM-DD] "
                   "[--flag F]",
                   "Save a new entry and print its key. Tags are read as the editor reads "
                   "them: split at commas and trimmed, without empty tags or repeats.",
                   kWorkspaceHelp, runAdd});
  table.push_back({"delete", "KEY", "Delete the entry with this key.", kWorkspaceHelp, runDelete});
  table.push_back({"export-backup", "FILE", "Write the notebook as a backup file.", kWorkspaceHelp,
                   runExportBackup});
  table.push_back({"import-backup", "FILE",
                   "Merge a backup file into the notebook and print the path of the safety "
                   "backup written first.",
                   kWorkspaceHelp, runImportBackup});
}

}  // namespace pelmora::cli
