// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the store against real faults: a full and a read-only file system, and processes
// killed in the middle of a commit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/models/ids.h"
#include "app/services/local_store.h"
#include "app/services/notes_controller.h"
#include "app/services/workspace_file.h"
#include "tests/services/temp_folder.h"
#include "tests/support/fake_clock.h"

namespace pelmora {
namespace {

using testing::slurp;
using testing::TempFolder;

constexpr const char* kChildFolderVariable = "PELMORA_CRASH_CHILD_FOLDER";
constexpr const char* kChildReadyVariable = "PELMORA_CRASH_CHILD_READY_FD";
constexpr const char* kLogName = "committed.log";

SaveItemRequest note(std::string title) {
  SaveItemRequest request;
  request.title = std::move(title);
  request.section = "note";
  return request;
}

// A small tmpfs of its own, so that filling it up or making it read-only touches nothing else.
class SmallFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    mountPoint = temp / "mnt";
    std::filesystem::create_directories(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=512k,mode=0700") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted = true;
    controller = std::make_unique<NotesController>(
        FileLocalStore(mountPoint / "pelmora", Fs::posix(), clock), clock);
    ASSERT_TRUE(blockOn(controller->initialize()));
    ASSERT_TRUE(blockOn(controller->saveItem(note("Kept"))));
  }
  void TearDown() override {
    controller.reset();
    if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
  }
  std::filesystem::path file() const { return mountPoint / "pelmora" / "workspace.json"; }

  // The save fails with the OS error's text in `error`; memory and file stay as they were.
  void expectRefusedSave(const char* osErrorText) {
    const std::string before = *slurp(file());
    const Notebook* notebook = &controller->notebook();
    EXPECT_FALSE(blockOn(controller->saveItem(note("Lost"))));
    ASSERT_TRUE(controller->error());
    EXPECT_TRUE(controller->error()->starts_with("File system: ")) << *controller->error();
    EXPECT_NE(controller->error()->find(osErrorText), std::string::npos) << *controller->error();
    EXPECT_EQ(&controller->notebook(), notebook);
    EXPECT_EQ(*slurp(file()), before);
    EXPECT_TRUE(WorkspaceFile::parse(*slurp(file())).notebook->sameContent(*notebook));
  }

  TempFolder temp;
  FakeClock clock;
  std::filesystem::path mountPoint;
  bool mounted = false;
  std::unique_ptr<NotesController> controller;
};

TEST_F(SmallFileSystemTest, AFullDiskRefusesTheSaveAndTheNextOneSucceedsWithSpace) {
  const auto filler = mountPoint / "filler";
  {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  expectRefusedSave("No space left on device");
  EXPECT_EQ(testing::entryNames(mountPoint / "pelmora"),
            (std::vector<std::string>{"workspace.json", "workspace.lock"}))
      << "the half-written temporary file is removed";
  std::filesystem::remove(filler);
  EXPECT_TRUE(blockOn(controller->saveItem(note("Later"))));
}

TEST_F(SmallFileSystemTest, AReadOnlyFolderRefusesTheSave) {
  ASSERT_EQ(::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  expectRefusedSave("Read-only file system");
  ASSERT_EQ(::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
  EXPECT_TRUE(blockOn(controller->saveItem(note("Later"))));
}

// The child of the crash-safety test: commits growing workspace texts until it is killed,
// logging the digest of each text before it writes it.
TEST(StoreCrashChild, CommitsUntilKilled) {
  const char* folder = std::getenv(kChildFolderVariable);
  const char* readyFd = std::getenv(kChildReadyVariable);
  if (!folder || !readyFd) GTEST_SKIP() << "runs only as the child of the crash-safety test";
  FileLocalStore store(std::filesystem::path(folder) / "pelmora");
  auto text = blockOn(store.read());
  WorkspaceFile workspace = text ? WorkspaceFile::parse(*text) : WorkspaceFile{};
  Notebook notebook = *workspace.notebook;
  const int log = ::open((std::filesystem::path(folder) / kLogName).c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(log, 0);
  std::mt19937 random(static_cast<unsigned>(::getpid()));
  (void)!::write(std::atoi(readyFd), "r", 1);
  for (;;) {
    const std::string id = sha256Hex(std::to_string(random() % 40)).substr(0, 32);
    ValueMap data{{"id", id},
                  {"section", "note"},
                  {"title", "t"},
                  {"body", std::string(random() % 20000, 'b')},
                  {"tags", ValueList{}},
                  {"done", false},
                  {"createdUtc", "2026-01-05T09:00:00.000Z"},
                  {"modifiedUtc", "2026-01-05T09:00:00.000Z"}};
    notebook.put("item:" + id, Value(std::move(data)));
    workspace.notebook = std::make_shared<const Notebook>(notebook);
    std::string next = workspace.encode();
    const std::string line = sha256Hex(next) + "\n";
    (void)!::write(log, line.data(), line.size());
    blockOn(store.write(std::move(next)));
  }
}

TEST(StoreCrashSafetyTest, KillingACommittingProcessNeverLeavesABrokenWorkspace) {
  TempFolder temp;
  const auto workspaceFile = temp / "pelmora" / "workspace.json";
  std::mt19937 random(20260105);
  std::set<std::string> seenStates;
  // A slow build (sanitizers) commits many times slower, so the window in which a kill falls
  // widens after every kill that found no new commit and narrows after one that did, and the
  // killing goes on until enough different states were seen, within a generous bound.
  constexpr int kKills = 200;
  constexpr int kMaxKills = 1000;
  constexpr std::size_t kWantedStates = 11;
  constexpr unsigned kMinWindowUs = 4000, kMaxWindowUs = 500000;
  unsigned windowUs = kMinWindowUs;
  auto temporaryFiles = [&temp] {
    std::vector<std::string> names;
    for (const auto& name : testing::entryNames(temp / "pelmora")) {
      if (name.starts_with("workspace.json.") && name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
  };
  std::vector<std::string> leftovers;
  std::size_t interruptedWrites = 0;
  // A very slow build (ThreadSanitizer takes over a second to start each child) stops early once
  // the kills have shown all that the checks below ask for, to stay within its time limit.
  const auto start = std::chrono::steady_clock::now();
  constexpr auto kTimeBudget = std::chrono::seconds(120);
  auto proven = [&] { return seenStates.size() >= kWantedStates && interruptedWrites > 0; };
  auto keepKilling = [&](int kill) {
    if (proven() && std::chrono::steady_clock::now() - start > kTimeBudget) return false;
    return kill < kKills || (!proven() && kill < kMaxKills);
  };
  for (int kill = 0; keepKilling(kill); ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::dup(ready[1]);  // without close-on-exec
      ::setenv(kChildFolderVariable, temp.path().c_str(), 1);
      ::setenv(kChildReadyVariable, std::to_string(fd).c_str(), 1);
      ::execl("/proc/self/exe", "store_tests", "--gtest_filter=StoreCrashChild.CommitsUntilKilled",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not start";
    ::close(ready[0]);
    // The child has read the workspace, which removes what earlier kills left half-written.
    for (const auto& name : leftovers) {
      ASSERT_FALSE(std::filesystem::exists(temp / "pelmora" / name))
          << "after kill " << kill << ": " << name << " was left behind";
    }
    ::usleep(std::uniform_int_distribution<unsigned>(0, windowUs)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
    leftovers = temporaryFiles();
    if (!leftovers.empty()) ++interruptedWrites;

    const auto text = slurp(workspaceFile);
    if (!text) {  // killed before its first commit completed
      windowUs = std::min(windowUs * 2, kMaxWindowUs);
      continue;
    }
    std::set<std::string> committed;
    std::istringstream log(*slurp(temp / kLogName));
    for (std::string line; std::getline(log, line);) committed.insert(line);
    const std::string digest = sha256Hex(*text);
    ASSERT_TRUE(committed.contains(digest)) << "after kill " << kill << ": not a committed text";
    ASSERT_NO_THROW(WorkspaceFile::parse(*text)) << "after kill " << kill;
    windowUs = seenStates.insert(digest).second ? std::max(windowUs * 3 / 4, kMinWindowUs)
                                                : std::min(windowUs * 2, kMaxWindowUs);
  }
  // The kills landed at many different points: between commits, and in the middle of writes,
  // which leave their temporary files behind until the next start.
  EXPECT_GE(seenStates.size(), kWantedStates);
  EXPECT_GT(interruptedWrites, 0u);
}

}  // namespace
}  // namespace pelmora
