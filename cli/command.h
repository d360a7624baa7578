// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/value.h"

namespace pelmora::cli {

// Wrong usage of a command; reported with the command's usage and exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandIo {
  std::ostream& out;
  std::ostream& err;
};

// One subcommand. `run` gets the arguments after the command name and returns the exit status;
// it throws UsageError for wrong usage and any Failure for a failed operation.
struct Command {
  std::string name;
  std::string usage;    // arguments, e.g. "FILE [FILE...]"
  std::string summary;  // one line for the overview
  std::string help;     // further paragraphs for `COMMAND --help`, may be empty
  std::function<int(const std::vector<std::string>& args, CommandIo& io)> run;
};

using CommandTable = std::vector<Command>;

// Each area of the companion adds its commands here; cli_main.cc lists the calls.
void addModelCommands(CommandTable& table);
void addExportCommands(CommandTable& table);
void addWorkspaceCommands(CommandTable& table);
void addPdfCommands(CommandTable& table);
void addSyncCommands(CommandTable& table);
void addReadCommands(CommandTable& table);

// Reads FILE, or standard input when FILE is "-", as bytes. Throws a file-system Failure, or
// Failure::format("Document exceeds 32 MiB") for more than 32 MiB (found before reading a file).
std::string readInputFile(const std::string& path);

// One entry as `list` prints it: key, section, modifiedUtc and title, tab-separated, with tabs
// and line breaks inside a field replaced by spaces, and a line break at the end.
std::string entryLine(const std::string& key, const Value& data);

}  // namespace pelmora::cli
