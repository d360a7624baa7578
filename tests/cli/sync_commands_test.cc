// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_runner.h"
#include "tests/services/temp_folder.h"

namespace pelmora {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempFolder;

// Two profiles (two XDG_DATA_HOME folders) that share one directory.
class SyncCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(shared()); }
  std::filesystem::path shared() const { return temp / "shared"; }
  CliResult on(const std::string& device, const std::vector<std::string>& args) {
    return runCli(args, {}, {"XDG_DATA_HOME=" + (temp / device).string()});
  }
  std::string list(const std::string& device) { return on(device, {"list"}).out; }

  TempFolder temp;
};

TEST_F(SyncCommandsTest, TwoWorkspacesConvergeThroughOneSharedDirectory) {
  ASSERT_EQ(on("a", {"add", "--section", "note", "--title", "From A"}).status, 0);
  ASSERT_EQ(on("b", {"add", "--section", "task", "--title", "From B"}).status, 0);

  const CliResult first = on("a", {"connect", shared().string()});
  ASSERT_EQ(first.status, 0) << first.err;
  const CliResult second = on("b", {"connect", shared().string()});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.out.size(), 37u);
  EXPECT_EQ(first.out, second.out) << "both joined the one workspace";
  EXPECT_NE(list("b").find("From A"), std::string::npos);

  const CliResult synced = on("a", {"sync"});
  ASSERT_EQ(synced.status, 0) << synced.err;
  EXPECT_NE(list("a").find("From B"), std::string::npos);

  ASSERT_EQ(on("b", {"add", "--section", "note", "--title", "Later on B"}).status, 0);
  ASSERT_EQ(on("b", {"sync"}).status, 0);
  ASSERT_EQ(on("a", {"sync"}).status, 0);
  EXPECT_NE(list("a").find("Later on B"), std::string::npos);
}

TEST_F(SyncCommandsTest, FailuresExitWithTheirText) {
  const CliResult notEmpty = [&] {
    testing::spit(shared() / "photo.jpg", "x");
    return on("a", {"connect", shared().string()});
  }();
  EXPECT_EQ(notEmpty.status, 1);
  EXPECT_NE(notEmpty.err.find("Choose an empty folder or a pelmora workspace"), std::string::npos);
  EXPECT_EQ(on("a", {"sync"}).status, 1);

  const std::filesystem::path other = temp / "other";
  std::filesystem::create_directory(other);
  ASSERT_EQ(on("a", {"connect", other.string()}).status, 0);
  std::filesystem::remove_all(other);
  const CliResult missing = on("a", {"sync"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Folder unavailable"), std::string::npos) << missing.err;

  EXPECT_EQ(on("a", {"disconnect"}).status, 0);
  EXPECT_EQ(on("a", {"sync"}).status, 1);
  EXPECT_EQ(on("a", {"connect"}).status, 2) << "usage";
}

}  // namespace
}  // namespace pelmora
