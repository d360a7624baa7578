// SPDX-License-Identifier: GPL-3.0-or-later
// Commands on notebook documents; they touch no workspace.
#include <string>
#include <vector>

#include "app/models/json.h"
#include "app/models/notebook.h"
#include "cli/command.h"

namespace pelmora::cli {
namespace {

void expectArguments(const std::vector<std::string>& args, std::size_t minimum, bool more) {
  if (args.size() < minimum) throw UsageError("missing FILE");
  if (!more && args.size() > minimum) throw UsageError("too many arguments");
}

Notebook importFile(const std::string& path) {
  return Notebook::importText(readInputFile(path));
}

ValueList texts(const std::vector<std::string>& values) {
  ValueList out;
  out.reserve(values.size());
  for (const auto& value : values) out.emplace_back(value);
  return out;
}

ValueList revisionIds(const std::vector<RevisionPtr>& revisions) {
  ValueList out;
  out.reserve(revisions.size());
  for (const auto& revision : revisions) out.emplace_back(revision->id());
  return out;
}

int runCanonical(const std::vector<std::string>& args, CommandIo& io) {
  expectArguments(args, 1, false);
  io.out << canonical(parseJson(readInputFile(args[0]))) << "\n";
  return 0;
}

int runCheck(const std::vector<std::string>& args, CommandIo& io) {
  expectArguments(args, 1, false);
  const Notebook notebook = importFile(args[0]);
  // Written by hand to keep the documented key order, which is not the canonical one.
  io.out << "{\"revisions\":" << notebook.revisionCount()
         << ",\"entries\":" << notebook.items().size()
         << ",\"conflicts\":" << notebook.conflicts().size()
         << ",\"blobs\":" << notebook.attachmentBlobs().size() << "}\n";
  return 0;
}

int runImport(const std::vector<std::string>& args, CommandIo& io) {
  expectArguments(args, 1, false);
  io.out << importFile(args[0]).encode() << "\n";
  return 0;
}

int runMerge(const std::vector<std::string>& args, CommandIo& io) {
  expectArguments(args, 2, true);
  Notebook merged = importFile(args[0]);
  for (std::size_t i = 1; i < args.size(); ++i) merged = merged.merge(importFile(args[i]));
  io.out << merged.encode() << "\n";
  return 0;
}

int runInspect(const std::vector<std::string>& args, CommandIo& io) {
  expectArguments(args, 1, false);
  const Notebook notebook = importFile(args[0]);
  ValueMap heads;
  for (const auto& key : notebook.keys()) heads.set(key, revisionIds(notebook.heads(key)));
  const ValueMap report{{"config", notebook.config()},
                        {"conflicts", texts(notebook.conflicts())},
                        {"heads", std::move(heads)},
                        {"items", revisionIds(notebook.items())},
                        {"shoppingSuggestions", texts(notebook.shoppingSuggestions())}};
  io.out << canonical(Value(report)) << "\n";
  return 0;
}

constexpr const char* kFileHelp =
    "FILE is a notebook document or a legacy item list; \"-\" reads standard input.";

}  // namespace

void addModelCommands(CommandTable& table) {
  table.push_back({"canonical", "FILE", "Print the canonical form of a JSON value.",
                   "\"-\" reads standard input.", runCanonical});
  table.push_back({"check", "FILE",
                   "Import a backup and count its revisions, entries, conflicts "
                   "and blobs.",
                   kFileHelp, runCheck});
  table.push_back({"import", "FILE", "Import a backup and print it as a notebook document.",
                   kFileHelp, runImport});
  table.push_back({"merge", "FILE FILE...",
                   "Import backups, merge them left to right and print the notebook document.",
                   kFileHelp, runMerge});
  table.push_back({"inspect", "FILE",
                   "Import a backup and print its settings, conflicts, heads, entries and "
                   "shopping suggestions.",
                   kFileHelp, runInspect});
}

}  // namespace pelmora::cli
