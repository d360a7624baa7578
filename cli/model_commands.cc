// SPDX-License-Identifier: GPL-3.0-or-later
// Commands on notebook documents; they touch no workspace.
#include "cli/command.h"

namespace pelmora::cli {

void addModelCommands(CommandTable&) {}

}  // namespace pelmora::cli
