// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace pelmora::testing {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the bundle's pelmora-cli with `args`, feeding `input` on standard input. `env` entries
// ("NAME=value") are added to the current environment.
CliResult runCli(const std::vector<std::string>& args, const std::string& input = {},
                 const std::vector<std::string>& env = {});

}  // namespace pelmora::testing
