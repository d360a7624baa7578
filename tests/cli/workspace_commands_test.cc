// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/cli/cli_runner.h"
#include "toolkit/profile_lock.h"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Every test has a data folder of its own.
class WorkspaceCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-cli-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dataHome = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dataHome); }

  CliResult cli(const std::vector<std::string>& args, const std::string& input = {}) {
    return runCli(args, input, {"XDG_DATA_HOME=" + dataHome.string()});
  }
  std::filesystem::path profile() const { return dataHome / "app.tarvo.pelmora"; }
  std::filesystem::path workspace() const { return profile() / "pelmora" / "workspace.json"; }
  std::string add(const std::vector<std::string>& options) {
    std::vector<std::string> args{"add"};
    args.insert(args.end(), options.begin(), options.end());
    CliResult r = cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return lines(r.out).empty() ? std::string() : lines(r.out).front();
  }

  std::filesystem::path dataHome;
};

TEST_F(WorkspaceCommandsTest, StatusAddListAndDelete) {
  CliResult empty = cli({"status"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(
      empty.out,
      "{\"conflicts\":0,\"connected\":false,\"entries\":0,\"error\":null,\"folderLabel\":\"\","
      "\"ready\":true,\"workspaceId\":null}\n");

  const std::string task = add({"--section", "task", "--title", "Buy milk", "--tag", "home",
                                "--tag", "food", "--due", "2026-01-09", "--flag", "red"});
  EXPECT_TRUE(task.starts_with("item:")) << task;
  const std::string note = add({"--section", "note", "--title", "Tab\there", "--body", "b"});
  EXPECT_NE(note, task);

  CliResult all = cli({"list"});
  ASSERT_EQ(all.status, 0) << all.err;
  const auto rows = lines(all.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].starts_with(note + "\tnote\t")) << rows[0];
  EXPECT_TRUE(rows[0].ends_with("\tTab here")) << "a tab in a title would split the record";
  EXPECT_TRUE(rows[1].starts_with(task + "\ttask\t")) << rows[1];
  EXPECT_TRUE(rows[1].ends_with("\tBuy milk"));
  EXPECT_EQ(lines(cli({"list", "--section", "task"}).out).size(), 1u);
  EXPECT_NE(slurp(workspace()).find("\"dueDate\":\"2026-01-09\""), std::string::npos);
  EXPECT_NE(cli({"status"}).out.find("\"entries\":2"), std::string::npos);

  EXPECT_EQ(cli({"delete", task}).status, 0);
  EXPECT_EQ(lines(cli({"list"}).out).size(), 1u);
  CliResult missing = cli({"delete", task});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "State: Original revision unavailable\n");
}

// The companion stores tags as the editor would: an empty tag (shown as a lone "#") and repeats
// are dropped, and a value with commas holds several tags.
TEST_F(WorkspaceCommandsTest, AddDropsEmptyAndRepeatedTags) {
  add({"--section", "note", "--title", "Tagged", "--tag", "", "--tag", " home ", "--tag", "home",
       "--tag", "trip, food,", "--tag", "  "});
  const std::string stored = slurp(workspace());
  EXPECT_NE(stored.find("\"tags\":[\"home\",\"trip\",\"food\"]"), std::string::npos) << stored;
}

TEST_F(WorkspaceCommandsTest, WrongUsageAndRefusedEntries) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;  // a part of standard error
  };
  const Case cases[] = {
      {{"add", "--section", "task"}, 2, "missing --title"},
      {{"add", "--title", "x"}, 2, "missing --section"},
      {{"add", "--section", "task", "--title", "x", "--due"}, 2, "missing value for --due"},
      {{"add", "--section", "task", "--title", "x", "--title", "y"}, 2, "--title given twice"},
      {{"list", "extra"}, 2, "unexpected argument 'extra'"},
      {{"delete"}, 2, "missing KEY"},
      {{"add", "--section", "task", "--title", "x", "--due", "2026-13-45"}, 1, "Format: "},
      {{"import-backup", "/nonexistent/backup.json"}, 1, "File system: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    CliResult r = cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  EXPECT_EQ(lines(cli({"list"}).out).size(), 0u) << "nothing was saved";
}

TEST_F(WorkspaceCommandsTest, BackupsRoundTripAndImportsWriteASafetyBackup) {
  add({"--section", "note", "--title", "First"});
  const auto backup = dataHome / "pelmora-backup.json";
  ASSERT_EQ(cli({"export-backup", backup.string()}).status, 0);
  const std::string exported = slurp(backup);
  EXPECT_TRUE(exported.starts_with("{\"format\":\"app.tarvo.pelmora\"")) << exported;

  // A second workspace imports it.
  const auto otherHome = dataHome / "other";
  const std::vector<std::string> otherEnv{"XDG_DATA_HOME=" + otherHome.string()};
  ASSERT_EQ(runCli({"add", "--section", "idea", "--title", "Second"}, {}, otherEnv).status, 0);
  CliResult imported = runCli({"import-backup", backup.string()}, {}, otherEnv);
  ASSERT_EQ(imported.status, 0) << imported.err;
  const std::filesystem::path safety = lines(imported.out).at(0);
  EXPECT_EQ(safety.parent_path(), otherHome / "app.tarvo.pelmora/pelmora/backups");
  EXPECT_EQ(slurp(safety).find("First"), std::string::npos) << "the state before the import";
  EXPECT_NE(slurp(safety).find("Second"), std::string::npos);
  EXPECT_EQ(lines(runCli({"list"}, {}, otherEnv).out).size(), 2u);

  // Standard input works too, and a broken file changes nothing.
  CliResult broken = cli({"import-backup", "-"}, "{\"format\":1}");
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.starts_with("Format: ")) << broken.err;
  EXPECT_EQ(lines(cli({"list"}).out).size(), 1u);
}

TEST_F(WorkspaceCommandsTest, TheRunningProgramsLockKeepsEveryCommandAway) {
  ProfileLock held = ProfileLock::acquire(profile());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"status"},
        {"list"},
        {"add", "--section", "note", "--title", "x"},
        {"export-backup", (dataHome / "b.json").string()},
        {"export-pdf", "item:0123", (dataHome / "x.pdf").string()}}) {
    SCOPED_TRACE(args[0]);
    CliResult r = cli(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        r.err.starts_with("File system: Local profile cannot be locked. It may already be "
                          "open in another session."))
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(profile() / "pelmora")) << "the workspace was not touched";
  EXPECT_FALSE(std::filesystem::exists(dataHome / "b.json"));
  EXPECT_FALSE(std::filesystem::exists(dataHome / "x.pdf"));
}

// A connected profile whose shared folder holds another device's entry: the commands that only
// read neither merge it nor write anything, here or in the folder.
TEST_F(WorkspaceCommandsTest, ReadingCommandsNeitherSyncNorWrite) {
  const auto shared = dataHome / "shared";
  std::filesystem::create_directory(shared);
  const std::string mine = add({"--section", "note", "--title", "Mine"});
  ASSERT_EQ(cli({"connect", shared.string()}).status, 0);
  const std::vector<std::string> otherEnv{"XDG_DATA_HOME=" + (dataHome / "other").string()};
  ASSERT_EQ(runCli({"add", "--section", "note", "--title", "Theirs"}, {}, otherEnv).status, 0);
  ASSERT_EQ(runCli({"connect", shared.string()}, {}, otherEnv).status, 0);

  const std::string before = slurp(workspace());
  const auto folderCount = [&] {
    return std::distance(std::filesystem::directory_iterator(shared),
                         std::filesystem::directory_iterator());
  };
  const auto filesBefore = folderCount();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"status"},
        {"list"},
        {"export-pdf", mine, (dataHome / "mine.pdf").string()}}) {
    SCOPED_TRACE(args[0]);
    CliResult r = cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(workspace()), before) << "workspace.json was rewritten";
    EXPECT_EQ(folderCount(), filesBefore) << "something was published";
  }
  EXPECT_EQ(cli({"list"}).out.find("Theirs"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dataHome / "mine.pdf"));
}

// A profile kept only in the folder named after the program is the one every command opens;
// the lock goes inside it, and no second, empty profile appears beside it.
TEST_F(WorkspaceCommandsTest, AProfileOnlyInTheOlderFolderIsUsed) {
  add({"--section", "note", "--title", "Kept in the older folder"});
  const auto older = dataHome / "pelmora";
  std::filesystem::rename(profile(), older);

  CliResult listed = cli({"list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("Kept in the older folder"), std::string::npos) << listed.out;
  add({"--section", "note", "--title", "Added later"});
  EXPECT_NE(slurp(older / "pelmora/workspace.json").find("Added later"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(older / "instance.lock"));
  EXPECT_FALSE(std::filesystem::exists(profile())) << "a new, empty profile was started";

  // The program holding the lock in the older folder keeps the companion away.
  ProfileLock held = ProfileLock::acquire(older);
  EXPECT_EQ(cli({"status"}).status, 1);
}

TEST_F(WorkspaceCommandsTest, ABrokenWorkspaceIsReportedNotOverwritten) {
  std::filesystem::create_directories(workspace().parent_path());
  std::ofstream(workspace()) << "{broken";
  CliResult status = cli({"status"});
  EXPECT_EQ(status.status, 1) << "scripts tell a failed load by the status";
  EXPECT_NE(status.out.find("\"error\":\"Format: Invalid JSON\""), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("\"ready\":false"), std::string::npos);
  CliResult added = cli({"add", "--section", "note", "--title", "x"});
  EXPECT_EQ(added.status, 1);
  EXPECT_EQ(added.err, "Format: Invalid JSON\n");
  CliResult exported = cli({"export-pdf", "item:0123", (dataHome / "x.pdf").string()});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err, "Format: Invalid JSON\n") << "the text is not wrapped a second time";
  EXPECT_EQ(slurp(workspace()), "{broken");
}

// A FIFO in place of workspace.json is refused at once: nothing waits for a writer that never
// comes. (Should a command wait all the same, the watchdog writes to the FIFO after ten seconds,
// so that the test fails instead of hanging.)
TEST_F(WorkspaceCommandsTest, AFifoInPlaceOfTheWorkspaceIsRefused) {
  std::filesystem::create_directories(workspace().parent_path());
  ASSERT_EQ(::mkfifo(workspace().c_str(), 0600), 0);
  std::atomic<bool> finished = false;
  std::thread watchdog([&] {
    for (int i = 0; i < 100 && !finished; ++i) std::this_thread::sleep_for(100ms);
    while (!finished) {
      const int fd = ::open(workspace().c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(100ms);
    }
  });
  CliResult status = cli({"status"});
  CliResult added = cli({"add", "--section", "note", "--title", "x"});
  finished = true;
  watchdog.join();
  EXPECT_EQ(status.status, 1);
  EXPECT_NE(status.out.find("Not a regular file"), std::string::npos) << status.out;
  EXPECT_EQ(added.status, 1);
  EXPECT_NE(added.err.find("Not a regular file"), std::string::npos) << added.err;
  EXPECT_TRUE(std::filesystem::is_fifo(workspace()));
}

// Files over the 32 MiB limit are refused by their size: neither the workspace file nor a file
// to import is read whole into memory.
TEST_F(WorkspaceCommandsTest, FilesOverTheLimitAreRefusedBeforeTheyAreRead) {
  add({"--section", "note", "--title", "Kept"});
  const std::string kept = slurp(workspace());
  const auto big = dataHome / "big.json";
  std::ofstream(big) << std::string(33'554'433, ' ');
  CliResult imported = cli({"import-backup", big.string()});
  EXPECT_EQ(imported.status, 1);
  EXPECT_EQ(imported.err, "Format: Document exceeds 32 MiB\n");
  EXPECT_EQ(slurp(workspace()), kept);

  std::filesystem::rename(big, workspace());
  CliResult status = cli({"status"});
  EXPECT_EQ(status.status, 1);
  EXPECT_NE(status.out.find("\"error\":\"Format: Document exceeds 32 MiB\""), std::string::npos)
      << status.out;
}

// A valid file name close to the longest one is written, through a temporary file of a short
// name in the same folder; nothing is left beside it.
TEST_F(WorkspaceCommandsTest, WritesOutputFilesWithLongNames) {
  add({"--section", "note", "--title", "Long"});
  const auto folder = dataHome / "out";
  std::filesystem::create_directory(folder);
  const auto target = folder / (std::string(240, 'b') + ".json");
  CliResult r = cli({"export-backup", target.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(slurp(target).find("Long"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace pelmora::testing
