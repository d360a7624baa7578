// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"

namespace pelmora::testing {
namespace {

TEST(CliTest, UsageAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool helpOnStdout;
  };
  const Case cases[] = {
      {{}, 2, false},
      {{"--help"}, 0, true},
      {{"no-such-command"}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, c.status);
    const std::string& help = c.helpOnStdout ? r.out : r.err;
    EXPECT_NE(help.find("Usage: pelmora-cli COMMAND"), std::string::npos) << help;
  }
}

}  // namespace
}  // namespace pelmora::testing
