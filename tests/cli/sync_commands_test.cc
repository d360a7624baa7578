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
  // The "legacyMetadata" member of the device's backup, as written.
  std::string legacyMetadataOf(const std::string& device) {
    const std::filesystem::path file = temp / (device + "-backup.json");
    const CliResult exported = on(device, {"export-backup", file.string()});
    EXPECT_EQ(exported.status, 0) << exported.err;
    const std::string text = testing::slurp(file).value_or("");
    const std::size_t at = text.find(R"("legacyMetadata":)");
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('}', at) + 1 - at);
  }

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

// An old item list with one item and the extra top-level keys `extra` (JSON members).
std::string legacyList(const std::string& id, const std::string& extra) {
  return R"({"version":1,)" + extra + R"(,"items":[{"id":")" + id + R"(","title":"Old )" + id +
         R"(","createdUtc":"2020-01-01T10:00:00Z","modifiedUtc":"2020-01-01T10:00:00Z"}]})";
}

// A backup document holding no revision, with the extra top-level keys `extra`.
std::string backupWith(const std::string& extra) {
  return R"({"format":"app.tarvo.pelmora","version":2,"revisions":[],)" + extra + "}";
}

TEST_F(SyncCommandsTest, DevicesWithDifferentOldImportsStillMergeAndSync) {
  // A second import of another old list joins its keys into the first one's.
  struct Case {
    const char* name;
    std::string file;
    int status;
    std::string metadata;  // after the import
  };
  const Case cases[] = {
      {"first list", legacyList("n1", R"("exportedAt":"2020-05-01","app":"a")"), 0,
       R"("legacyMetadata":{"app":"a","exportedAt":"2020-05-01"})"},
      {"second list", legacyList("n2", R"("exportedAt":"2019-01-01","device":"b")"), 0,
       R"("legacyMetadata":{"app":"a","device":"b","exportedAt":"2019-01-01"})"},
      {"the first again", legacyList("n1", R"("exportedAt":"2020-05-01","app":"a")"), 0,
       R"("legacyMetadata":{"app":"a","device":"b","exportedAt":"2019-01-01"})"},
      {"not a map", backupWith(R"("legacyMetadata":"text")"), 1,
       R"("legacyMetadata":{"app":"a","device":"b","exportedAt":"2019-01-01"})"},
      {"another key", backupWith(R"("legacyMetadata":{"z":1},"exportedBy":1)"), 0,
       R"("legacyMetadata":{"app":"a","device":"b","exportedAt":"2019-01-01","z":1})"},
      {"that key differing", backupWith(R"("exportedBy":2)"), 1,
       R"("legacyMetadata":{"app":"a","device":"b","exportedAt":"2019-01-01","z":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = temp / "import.json";
    testing::spit(file, c.file);
    const CliResult imported = on("a", {"import-backup", file.string()});
    EXPECT_EQ(imported.status, c.status) << imported.err;
    if (c.status != 0) {
      EXPECT_EQ(imported.err, "Format: Unknown metadata differs; merge refused\n");
    }
    EXPECT_EQ(legacyMetadataOf("a"), c.metadata);
  }

  // A device that imported a list of its own joins the shared folder and both reach one map.
  testing::spit(temp / "b-list.json", legacyList("m1", R"("exportedAt":"2018-12-31","app":"b")"));
  ASSERT_EQ(on("b", {"import-backup", (temp / "b-list.json").string()}).status, 0);
  ASSERT_EQ(on("a", {"connect", shared().string()}).status, 0);
  const CliResult joined = on("b", {"connect", shared().string()});
  ASSERT_EQ(joined.status, 0) << joined.err;
  const CliResult synced = on("a", {"sync"});
  ASSERT_EQ(synced.status, 0) << synced.err;
  const std::string expected =
      R"("legacyMetadata":{"app":"a","device":"b","exportedAt":"2018-12-31","z":1})";
  EXPECT_EQ(legacyMetadataOf("a"), expected);
  EXPECT_EQ(legacyMetadataOf("b"), expected);
  EXPECT_EQ(list("a"), list("b"));
  EXPECT_NE(list("b").find("Old n2"), std::string::npos);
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
