// SPDX-License-Identifier: GPL-3.0-or-later
// pelmora-cli: the command-line companion. Exit status 0 on success, 1 on a failure (the failure
// text on standard error), 2 on wrong usage.
#include <iostream>
#include <string>
#include <vector>

#include "app/services/failure_text.h"
#include "cli/command.h"

namespace pelmora::cli {
namespace {

CommandTable buildTable() {
  CommandTable table;
  addModelCommands(table);
  addExportCommands(table);
  addWorkspaceCommands(table);
  addPdfCommands(table);
  addSyncCommands(table);
  addReadCommands(table);
  return table;
}

void printOverview(const CommandTable& table, std::ostream& os) {
  os << "Usage: pelmora-cli COMMAND [ARGUMENTS]\n"
        "       pelmora-cli COMMAND --help\n"
        "       pelmora-cli --help | --version\n\n"
        "The command-line companion of pelmora.\n\nCommands:\n";
  std::size_t width = 0;
  for (const auto& c : table) width = std::max(width, c.name.size());
  for (const auto& c : table) {
    os << "  " << c.name << std::string(width - c.name.size() + 2, ' ') << c.summary << "\n";
  }
}

void printCommandHelp(const Command& c, std::ostream& os) {
  os << "Usage: pelmora-cli " << c.name << (c.usage.empty() ? "" : " ") << c.usage << "\n\n"
     << c.summary << "\n";
  if (!c.help.empty()) os << "\n" << c.help << "\n";
}

}  // namespace

int runCli(int argc, char** argv, std::ostream& out, std::ostream& err) {
  const CommandTable table = buildTable();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    printOverview(table, err);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printOverview(table, out);
    return 0;
  }
  if (args[0] == "--version") {
    out << "pelmora-cli " << PELMORA_VERSION << "\n";
    return 0;
  }
  const Command* command = nullptr;
  for (const auto& c : table) {
    if (c.name == args[0]) command = &c;
  }
  if (!command) {
    err << "pelmora-cli: unknown command '" << args[0] << "'\n\n";
    printOverview(table, err);
    return 2;
  }
  args.erase(args.begin());
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      printCommandHelp(*command, out);
      return 0;
    }
  }
  CommandIo io{out, err};
  try {
    return command->run(args, io);
  } catch (const UsageError& e) {
    err << "pelmora-cli " << command->name << ": " << e.what() << "\n"
        << "Usage: pelmora-cli " << command->name << " " << command->usage << "\n";
    return 2;
  } catch (...) {
    out.flush();
    err << workspaceFailureMessage(std::current_exception()) << "\n";
    return 1;
  }
}

}  // namespace pelmora::cli

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const int status = pelmora::cli::runCli(argc, argv, std::cout, std::cerr);
  std::cout.flush();
  return std::cout.good() ? status : 1;
}
