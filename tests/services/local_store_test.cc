// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/local_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <stdexcept>

#include "tests/support/faulty_fs.h"
#include "tests/services/temp_folder.h"
#include "toolkit/failure.h"
#include "tests/support/fake_clock.h"

namespace pelmora {
namespace {

using testing::entryNames;
using testing::modeOf;
using testing::slurp;
using testing::spit;
using testing::TempFolder;

// The failure a task ends with, or none.
template <class T>
std::optional<Failure> failureOf(Task<T> task) {
  try {
    blockOn(std::move(task));
  } catch (const Failure& f) {
    return f;
  }
  return std::nullopt;
}

class LocalStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path storeFolder() const { return temp / "data" / "pelmora"; }
  FileLocalStore makeStore() { return FileLocalStore(storeFolder(), fs, clock); }

  TempFolder temp;
  FakeClock clock;
  std::shared_ptr<FaultyFs> fs = std::make_shared<FaultyFs>();
};

TEST_F(LocalStoreTest, FirstStartReadsNothingAndTheFirstWriteCreatesPrivateFiles) {
  FileLocalStore store = makeStore();
  EXPECT_EQ(blockOn(store.read()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(storeFolder())) << "reading must create nothing";

  blockOn(store.write("{\"a\":1}"));
  EXPECT_EQ(slurp(store.file()), "{\"a\":1}");
  ASSERT_NE(store.lastText(), nullptr);
  EXPECT_EQ(*store.lastText(), "{\"a\":1}");
  EXPECT_EQ(entryNames(storeFolder()),
            (std::vector<std::string>{"workspace.json", "workspace.lock"}));
  EXPECT_EQ(modeOf(storeFolder()), 0700u);
  EXPECT_EQ(modeOf(temp / "data"), 0700u) << "missing parents are private too";
  EXPECT_EQ(modeOf(store.file()), 0600u);
  EXPECT_EQ(modeOf(storeFolder() / "workspace.lock"), 0600u);

  blockOn(store.write("{\"a\":2}"));
  EXPECT_EQ(slurp(store.file()), "{\"a\":2}");
  EXPECT_EQ(*blockOn(store.read()), "{\"a\":2}");
}

// Two windows on one folder: whoever writes on a stale view is refused, and the file keeps the
// other window's text.
TEST_F(LocalStoreTest, AStaleStoreIsRefusedAndStaysRefused) {
  struct Case {
    const char* name;
    std::optional<std::string> initial;  // workspace.json before both stores read
    std::string firstText;               // what the first store writes
  };
  // Several read chunks long, so that only the last one differs.
  const std::string large = "{\"v\":\"" + std::string(300'000, 'x');
  const Case cases[] = {{"both read the same file", "{\"v\":0}", "{\"v\":1}"},
                        {"both read no file", std::nullopt, "{\"v\":1}"},
                        {"a large file changed in its last byte", large + "0\"}", large + "1\"}"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(storeFolder());
    if (c.initial) {
      std::filesystem::create_directories(storeFolder());
      spit(storeFolder() / "workspace.json", *c.initial);
    }
    FileLocalStore first = makeStore();
    FileLocalStore second = makeStore();
    blockOn(first.read());
    blockOn(second.read());

    blockOn(first.write(c.firstText));
    for (const char* attempt : {"{\"v\":2}", "{\"v\":3}"}) {
      auto failure = failureOf(second.write(attempt));
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->kind(), FailureKind::State);
      EXPECT_EQ(failure->message(),
                "Local data changed in another window. Reopen pelmora before saving.");
      EXPECT_EQ(slurp(storeFolder() / "workspace.json"), c.firstText);
    }
    if (c.initial) {
      EXPECT_EQ(*second.lastText(), *c.initial);
    } else {
      EXPECT_EQ(second.lastText(), nullptr);
    }
    // Reading anew (a restart) lets the second store write again.
    blockOn(second.read());
    blockOn(second.write("{\"v\":4}"));
    EXPECT_EQ(slurp(storeFolder() / "workspace.json"), "{\"v\":4}");
  }
}

TEST_F(LocalStoreTest, AFileDeletedBehindTheStoresBackCountsAsAChange) {
  FileLocalStore store = makeStore();
  blockOn(store.write("{}"));
  std::filesystem::remove(store.file());
  auto failure = failureOf(store.write("{\"x\":1}"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), FailureKind::State);
  EXPECT_FALSE(std::filesystem::exists(store.file()));
}

// Every step of a write that can fail: the old file stays whole, lastText stays, no temporary
// file is left behind, and the next write succeeds once the fault is gone.
TEST_F(LocalStoreTest, AFailedWriteLeavesTheFileAndTheNextWriteSucceeds) {
  using Op = FaultyFs::Operation;
  struct Case {
    const char* name;
    Op operation;
    int osError;
  };
  const Case cases[] = {
      {"folder cannot be created", Op::createFolders, EACCES},
      {"lock cannot be taken", Op::lockExclusive, EWOULDBLOCK},
      {"present file cannot be read", Op::readFile, EIO},
      {"read-only folder", Op::createNew, EROFS},
      {"disk full", Op::writeAll, ENOSPC},
      {"flush fails", Op::syncFile, EIO},
      {"close reports a delayed error", Op::closeFile, EIO},
      {"rename fails", Op::rename, EXDEV},
  };
  FileLocalStore store = makeStore();
  blockOn(store.write("old"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs->fail(c.operation, c.osError);
    auto failure = failureOf(store.write("new text"));
    fs->clear();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::FileSystem);
    EXPECT_EQ(failure->osError(), c.osError);
    EXPECT_EQ(slurp(store.file()), "old");
    EXPECT_EQ(*store.lastText(), "old");
    EXPECT_EQ(entryNames(storeFolder()),
              (std::vector<std::string>{"workspace.json", "workspace.lock"}));
  }
  blockOn(store.write("after"));
  EXPECT_EQ(slurp(store.file()), "after");
}

TEST_F(LocalStoreTest, AWriteThatStopsHalfWayLeavesTheOldFileWhole) {
  FileLocalStore store = makeStore();
  blockOn(store.write("old"));
  fs->failWritesAfter(4, ENOSPC);
  auto failure = failureOf(store.write(std::string(1000, 'n')));
  fs->clear();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->osError(), ENOSPC);
  EXPECT_EQ(slurp(store.file()), "old");
  EXPECT_EQ(entryNames(storeFolder()),
            (std::vector<std::string>{"workspace.json", "workspace.lock"}));
}

// When only the folder flush after the rename fails, the new text is in the file: the failure is
// reported, yet the store must not take its own write for another window's.
TEST_F(LocalStoreTest, AFailedFolderFlushReportsTheFailureButKeepsTheStoreInStep) {
  FileLocalStore store = makeStore();
  blockOn(store.write("old"));
  fs->fail(FaultyFs::Operation::syncFolder, EIO);
  auto failure = failureOf(store.write("new"));
  fs->clear();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->osError(), EIO);
  EXPECT_EQ(slurp(store.file()), "new");
  EXPECT_EQ(*store.lastText(), "new");
  blockOn(store.write("newer"));
  EXPECT_EQ(slurp(store.file()), "newer");
}

// Another process that holds the exclusive lock on `file` until release() or destruction.
class OtherProcessLock {
 public:
  explicit OtherProcessLock(const std::filesystem::path& file) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    _child = ::fork();
    if (_child == 0) {
      const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      (void)!::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool locked = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!locked) throw std::runtime_error("the other process did not take the lock");
  }
  ~OtherProcessLock() { release(); }
  OtherProcessLock(const OtherProcessLock&) = delete;
  OtherProcessLock& operator=(const OtherProcessLock&) = delete;

  void release() {
    if (_child <= 0) return;
    ::kill(_child, SIGKILL);
    ::waitpid(_child, nullptr, 0);
    _child = -1;
  }

 private:
  pid_t _child = -1;
};

TEST_F(LocalStoreTest, TheLockHeldByAnotherProcessRefusesTheWrite) {
  FileLocalStore store = makeStore();
  blockOn(store.write("old"));
  OtherProcessLock other(storeFolder() / "workspace.lock");

  auto failure = failureOf(store.write("new"));
  other.release();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), FailureKind::FileSystem);
  EXPECT_EQ(failure->osError(), EWOULDBLOCK);
  EXPECT_EQ(slurp(store.file()), "old");
  EXPECT_EQ(entryNames(storeFolder()),
            (std::vector<std::string>{"workspace.json", "workspace.lock"}));

  blockOn(store.write("new"));  // the lock ended with the other process
  EXPECT_EQ(slurp(store.file()), "new");
}

// A process killed during a write leaves its temporary file behind; the next start removes
// exactly those files, and only while no other process writes.
TEST_F(LocalStoreTest, ReadingRemovesTheTemporaryFilesOfKilledWrites) {
  const std::string uuid = "0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b";
  const std::string backup = "1767603600000000-" + uuid + ".pelmora.json";
  const std::vector<std::string> leftovers = {"workspace.json." + uuid + ".tmp",
                                              "backups/" + backup + "." + uuid + ".tmp"};
  const std::vector<std::string> kept = {
      "workspace.json",
      "workspace.lock",
      "backups/" + backup,                                        // a finished backup
      "workspace.json.0F8E2C1A-3B4D-4E5F-9A6B-7C8D9E0F1A2B.tmp",  // not how we name them
      "workspace.json." + uuid + ".tmp.keep",
      "workspace.json.x" + uuid + ".tmp",
      "notes.json." + uuid + ".tmp",
      "backups/" + backup + ".tmp",
      "backups/x-" + uuid + ".pelmora.json." + uuid + ".tmp",
      uuid + ".tmp",
  };
  std::filesystem::create_directories(storeFolder() / "backups");
  for (const auto& name : leftovers) spit(storeFolder() / name, "half");
  for (const auto& name : kept) spit(storeFolder() / name, "{}");

  auto allPresent = [&](const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
      return std::filesystem::exists(storeFolder() / name);
    });
  };
  {
    // Another process writing now may own them: they stay, and reading still works.
    OtherProcessLock other(storeFolder() / "workspace.lock");
    FileLocalStore store = makeStore();
    EXPECT_EQ(*blockOn(store.read()), "{}");
    EXPECT_TRUE(allPresent(leftovers));
  }
  FileLocalStore store = makeStore();
  EXPECT_EQ(*blockOn(store.read()), "{}");
  for (const auto& name : leftovers) {
    EXPECT_FALSE(std::filesystem::exists(storeFolder() / name)) << name;
  }
  EXPECT_TRUE(allPresent(kept));
  blockOn(store.write("{\"a\":1}"));
  EXPECT_EQ(slurp(store.file()), "{\"a\":1}");
}

TEST_F(LocalStoreTest, BackupsAreNamedByTimeAndNeverCollide) {
  FileLocalStore store = makeStore();
  const auto t0 = clock.nowUtc();
  const std::string first = blockOn(store.backup("one"));
  const std::string sameMicrosecond = blockOn(store.backup("two"));
  clock.setUtc(t0 + std::chrono::microseconds(1));
  const std::string later = blockOn(store.backup("three"));

  const std::regex name(
      R"((\d+)-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.pelmora\.json)");
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(t0.time_since_epoch()).count();
  std::smatch m;
  const std::string firstName = std::filesystem::path(first).filename().string();
  ASSERT_TRUE(std::regex_match(firstName, m, name)) << first;
  EXPECT_EQ(m[1].str(), std::to_string(micros));
  EXPECT_EQ(std::filesystem::path(first).parent_path(), storeFolder() / "backups");
  EXPECT_NE(first, sameMicrosecond);
  for (const auto& earlier : {first, sameMicrosecond}) {
    EXPECT_LT(std::filesystem::path(earlier).filename(), std::filesystem::path(later).filename());
  }
  EXPECT_EQ(slurp(first), "one");
  EXPECT_EQ(slurp(later), "three");
  EXPECT_EQ(modeOf(storeFolder() / "backups"), 0700u);
  EXPECT_EQ(modeOf(first), 0600u);
  EXPECT_EQ(entryNames(storeFolder() / "backups").size(), 3u);
  EXPECT_EQ(store.lastText(), nullptr) << "backups do not touch lastText";
}

TEST(ApplicationSupportFolderTest, FollowsTheDataHomeAndFallsBackToTheExecutablesFolder) {
  TempFolder temp;
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string keptData = savedData ? savedData : "";
  const std::string keptHome = savedHome ? savedHome : "";

  ::setenv("HOME", temp.path().c_str(), 1);
  struct Case {
    std::optional<std::string> dataHome;  // none: unset
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {std::nullopt, temp / ".local/share/app.tarvo.pelmora"},
      {"relative/path", temp / ".local/share/app.tarvo.pelmora"},
      {(temp / "xdg").string(), temp / "xdg/app.tarvo.pelmora"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataHome.value_or("(unset)"));
    if (c.dataHome) {
      ::setenv("XDG_DATA_HOME", c.dataHome->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(applicationSupportFolder("pelmora"), c.expected);
  }
  // Only a folder named after the executable exists: that one is used, until the id folder
  // exists too.
  std::filesystem::create_directories(temp / "xdg/pelmora");
  EXPECT_EQ(applicationSupportFolder("pelmora"), temp / "xdg/pelmora");
  std::filesystem::create_directories(temp / "xdg/app.tarvo.pelmora");
  EXPECT_EQ(applicationSupportFolder("pelmora"), temp / "xdg/app.tarvo.pelmora");

  FileLocalStore store = blockOn(createLocalStore());
  EXPECT_EQ(store.directory(), temp / "xdg/app.tarvo.pelmora/pelmora");
  EXPECT_EQ(store.file(), temp / "xdg/app.tarvo.pelmora/pelmora/workspace.json");

  if (savedData)
    ::setenv("XDG_DATA_HOME", keptData.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  if (savedHome)
    ::setenv("HOME", keptHome.c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace
}  // namespace pelmora
