// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/shared_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <future>
#include <thread>

#include "app/services/directory_shared_folder.h"
#include "app/services/platform_folder_gateway.h"
#include "app/services/timed_shared_folder.h"
#include "tests/services/sync_test_support.h"
#include "tests/services/temp_folder.h"
#include "tests/support/fake_clock.h"
#include "toolkit/main_context.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::failureOf;
using testing::slurp;
using testing::spit;
using testing::TempFolder;

TEST(SharedFileNameTest, AcceptsOnlyTheAllowedNames) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {std::string(180, 'a'), true},
      {std::string(181, 'a'), false},
      {"", false},
      {"a/b", false},
      {"a b", false},
      {".", false},
      {"..", false},
      {"...", true},
      {"pm-data-x_Y.9.json", true},
      {"n\xc3\xa4me", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.valid) {
      EXPECT_NO_THROW(sharedFileName(c.name));
    } else {
      try {
        sharedFileName(c.name);
        ADD_FAILURE() << "accepted";
      } catch (const Failure& f) {
        EXPECT_EQ(f.kind(), FailureKind::Format);
        EXPECT_EQ(f.message(), "Invalid file name");
      }
    }
  }
}

class DirectorySharedFolderTest : public ::testing::Test {
 protected:
  TempFolder temp;
  DirectorySharedFolder folder{temp.path()};
};

TEST_F(DirectorySharedFolderTest, ListsEveryTopLevelEntryIncludingFoldersAndLinks) {
  spit(temp / "a.json", "x");
  std::filesystem::create_directory(temp / "sub");
  spit(temp / "sub" / "inner.json", "y");
  std::filesystem::create_symlink(temp / "a.json", temp / "link");
  std::vector<std::string> names = blockOn(folder.list());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.json", "link", "sub"}));
}

TEST_F(DirectorySharedFolderTest, ReadsAndCreatesUpTo32MiB) {
  const std::string exact(kMaxSharedFileBytes, 'x');
  blockOn(folder.create("exact", exact));
  EXPECT_EQ(blockOn(folder.read("exact")).size(), kMaxSharedFileBytes);

  const auto tooLarge = failureOf(folder.create("big", exact + "y"));
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->message(), "File exceeds 32 MiB");
  EXPECT_FALSE(std::filesystem::exists(temp / "big")) << "nothing written before the check";

  spit(temp / "big", exact + "y");
  const auto readLarge = failureOf(folder.read("big"));
  ASSERT_TRUE(readLarge);
  EXPECT_EQ(readLarge->kind(), FailureKind::Format);
  EXPECT_EQ(readLarge->message(), "File exceeds 32 MiB");
}

TEST_F(DirectorySharedFolderTest, CreateNeverReplacesAndFlushesEverything) {
  blockOn(folder.create("one.json", "first"));
  const auto again = failureOf(folder.create("one.json", "second"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind(), FailureKind::FileSystem);
  EXPECT_EQ(again->osError(), EEXIST);
  EXPECT_EQ(slurp(temp / "one.json"), "first");

  blockOn(folder.create("empty.json", ""));
  EXPECT_EQ(slurp(temp / "empty.json"), "");

  // A dangling link must not let create write somewhere else.
  std::filesystem::create_symlink(temp / "elsewhere", temp / "dangling");
  EXPECT_TRUE(failureOf(folder.create("dangling", "x")));
  EXPECT_FALSE(std::filesystem::exists(temp / "elsewhere"));
}

TEST_F(DirectorySharedFolderTest, RejectsEntriesThatAreNotRegularFiles) {
  std::filesystem::create_directory(temp / "dir");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  for (const char* name : {"dir", "fifo"}) {
    SCOPED_TRACE(name);
    for (auto failure : {failureOf(folder.read(name)), failureOf(folder.create(name, "x"))}) {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->kind(), FailureKind::FileSystem);
      EXPECT_EQ(failure->message(), "Not a regular file");
    }
  }
  const auto missing = failureOf(folder.read("missing.json"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->osError(), ENOENT);
  const auto badName = failureOf(folder.read("../escape"));
  ASSERT_TRUE(badName);
  EXPECT_EQ(badName->message(), "Invalid file name");
}

TEST_F(DirectorySharedFolderTest, ReadManyReadsABoundedPrefixInOrder) {
  const auto namesFrom = [](int first, int count) {
    std::vector<std::string> names;
    for (int i = first; i < first + count; ++i) names.push_back("f" + std::to_string(i));
    return names;
  };
  for (const std::string& name : namesFrom(0, 70)) spit(temp / name, name);
  const std::string half(kSharedFolderBatchBytes / 2, 'x');
  for (const char* name : {"big1", "big2", "big3"}) spit(temp / name, half);

  const struct {
    std::string what;
    std::vector<std::string> names;
    std::size_t read;
  } cases[] = {
      {"nothing asked", {}, 0},
      {"fewer than a batch", namesFrom(0, 3), 3},
      {"more than a batch", namesFrom(0, 70), kSharedFolderBatchFiles},
      {"stops after the file that reaches the byte bound", {"big1", "big2", "big3", "f0"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> contents = blockOn(folder.readMany(c.names));
    ASSERT_EQ(contents.size(), c.read);
    for (std::size_t i = 0; i < contents.size(); ++i) {
      EXPECT_EQ(contents[i], *slurp(temp / c.names[i]));
    }
  }
  const auto missing = failureOf(folder.readMany({"f0", "missing.json", "f1"}));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->osError(), ENOENT) << "the batch fails as reading that file would";
}

TEST_F(DirectorySharedFolderTest, EveryOperationFailsOnceTheFolderIsGone) {
  TempFolder other;
  DirectorySharedFolder vanishing(other / "gone");
  std::filesystem::create_directory(other / "gone");
  blockOn(vanishing.create("a", "x"));
  std::filesystem::remove_all(other / "gone");
  spit(other / "gone", "now a file");
  for (auto failure :
       {failureOf(vanishing.list()), failureOf(vanishing.read("a")),
        failureOf(vanishing.readMany({"a"})), failureOf(vanishing.create("b", "x"))}) {
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::FileSystem);
    EXPECT_EQ(failure->message(), "Folder unavailable");
  }
}

TEST_F(DirectorySharedFolderTest, CredentialIsTheAbsoluteDirectory) {
  EXPECT_EQ(folder.credential(),
            (ConnectionRecord{{"kind", "directory"}, {"path", temp.path().string()}}));
  DirectorySharedFolder trailing(temp.path().string() + "/");
  EXPECT_EQ(trailing.credential().at("path"), temp.path().string());
}

// An inner folder whose operations block a worker until the test releases them.
class HangingFolder final : public SharedFolder {
 public:
  Task<std::vector<std::string>> list() override {
    // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
    auto wait = [gate = _gate] {
      gate->wait();
      return std::vector<std::string>{"late"};
    };
    auto names = co_await runInWorker(std::move(wait));
    *finished = true;
    co_return names;
  }
  Task<std::string> read(std::string) override { co_return std::string(); }
  Task<std::vector<std::string>> readMany(std::vector<std::string> names) override {
    auto wait = [gate = _gate, names = std::move(names)] {
      gate->wait();
      return names;
    };
    auto contents = co_await runInWorker(std::move(wait));
    *finished = true;
    co_return contents;
  }
  Task<void> create(std::string, std::string) override { co_return; }
  ConnectionRecord credential() const override { return {{"kind", "hanging"}}; }
  void release() { _release.set_value(); }
  std::shared_ptr<bool> finished = std::make_shared<bool>(false);

 private:
  std::promise<void> _release;
  std::shared_future<void> _gateFuture = _release.get_future().share();
  std::shared_ptr<std::shared_future<void>> _gate =
      std::make_shared<std::shared_future<void>>(_gateFuture);
};

TEST(TimedSharedFolderTest, AHungOperationFailsAfter30SecondsWhileTheLoopRuns) {
  using Operation = std::function<Task<std::vector<std::string>>(TimedSharedFolder&)>;
  const std::pair<const char*, Operation> operations[] = {
      {"list", [](TimedSharedFolder& folder) { return folder.list(); }},
      {"a batch of reads",
       [](TimedSharedFolder& folder) {
         return folder.readMany({"a", "b"});
       }},
  };
  for (const auto& [what, operation] : operations) {
    SCOPED_TRACE(what);
    FakeClock clock;
    auto inner = std::make_shared<HangingFolder>();
    auto timed = std::make_unique<TimedSharedFolder>(inner, clock);
    auto running = testing::start(operation(*timed));

    int ticks = 0;
    for (int i = 0; i < 3; ++i) postToMainContext([&] { ++ticks; });
    clock.advance(29'999ms);
    EXPECT_EQ(ticks, 3) << "the main loop keeps running while the folder hangs";
    EXPECT_FALSE(running->finished);
    clock.advance(1ms);
    ASSERT_TRUE(running->finished);
    ASSERT_TRUE(running->failure) << "the hung operation succeeded";
    try {
      std::rethrow_exception(running->failure);
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind(), FailureKind::Timeout);
    }
    // The late result is dropped; the inner folder lives on until its worker is done.
    timed.reset();
    auto finished = inner->finished;
    inner->release();
    inner.reset();
    while (!*finished) {
      FakeClock::drainMainContext();
      std::this_thread::sleep_for(1ms);
    }
  }
}

class RecordingDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> answer;
  Task<std::optional<std::filesystem::path>> chooseDirectory(std::string) override {
    co_return answer;
  }
  Task<std::optional<std::vector<std::filesystem::path>>> openFiles(std::string,
                                                                    std::vector<FileTypeFilter>,
                                                                    bool) override {
    co_return std::nullopt;
  }
  Task<std::optional<std::filesystem::path>> saveBytes(std::string, std::string, Bytes,
                                                       std::vector<FileTypeFilter>) override {
    co_return std::nullopt;
  }
};

TEST(PlatformFolderGatewayTest, OpensDirectoryRecordsAndRefusesTheRest) {
  FakeClock clock;
  TempFolder temp;
  PlatformFolderGateway gateway(nullptr, clock);
  EXPECT_FALSE(gateway.cloudSupported());

  auto folder = blockOn(gateway.open({{"kind", "directory"}, {"path", temp.path().string()}}));
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->credential().at("path"), temp.path().string());
  EXPECT_TRUE(dynamic_cast<TimedSharedFolder*>(folder.get()));

  const struct {
    ConnectionRecord record;
    FailureKind kind;
    std::string message;
  } refused[] = {
      {{{"kind", "directory"}}, FailureKind::Format, "Invalid directory credential"},
      {{{"kind", "bookmark"}, {"path", "/tmp"}},
       FailureKind::Format,
       "Invalid directory credential"},
      {{{"kind", "tree"}}, FailureKind::Format, "Invalid directory credential"},
      {{}, FailureKind::Format, "Invalid directory credential"},
      {{{"kind", "dropbox"}}, FailureKind::Format, "Connect again on a supported device"},
      {{{"kind", "onedrive"}}, FailureKind::Format, "Connect again on a supported device"},
      {{{"kind", "googleDrive"}}, FailureKind::Format, "Connect again on a supported device"},
      {{{"kind", "webdav"}, {"url", "https://x"}},
       FailureKind::WebDav,
       "WebDAV [keychain.unavailable]"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    const auto failure = failureOf(gateway.open(c.record));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), c.kind);
    if (c.kind == FailureKind::WebDav) {
      EXPECT_EQ(failure->code(), "keychain.unavailable");
    } else {
      EXPECT_EQ(failure->message(), c.message);
    }
  }
  EXPECT_NO_THROW(blockOn(gateway.forgetCloud({{"kind", "directory"}, {"path", "/x"}})));
  EXPECT_NO_THROW(blockOn(gateway.forgetWebDav({{"kind", "directory"}, {"path", "/x"}})));
}

TEST(PlatformFolderGatewayTest, ChooseYieldsTheChosenFolderOrNothing) {
  FakeClock clock;
  TempFolder temp;
  RecordingDialogs dialogs;
  PlatformFolderGateway gateway(&dialogs, clock);
  EXPECT_EQ(blockOn(gateway.choose()), nullptr);
  dialogs.answer = temp.path();
  auto chosen = blockOn(gateway.choose());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->credential(),
            (ConnectionRecord{{"kind", "directory"}, {"path", temp.path().string()}}));
  EXPECT_TRUE(testing::entryNames(temp.path()).empty()) << "choosing checks and writes nothing";
}

}  // namespace
}  // namespace pelmora
