// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/rail_settings.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "toolkit/failure.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

class RailSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rail-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    _root = tmpl;
  }
  void TearDown() override { fs::remove_all(_root); }

  std::string path() const { return (_root / "app.tarvo.pelmora" / "desktop.ini").string(); }
  void writeFile(const std::string& text) const {
    fs::create_directories(fs::path(path()).parent_path());
    std::ofstream(path()) << text;
  }
  std::string readFile() const {
    std::ifstream in(path());
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path _root;
};

TEST_F(RailSettingsTest, ReadsEachKindOfFile) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    RailSettings expected;
    bool error;
  };
  const Case cases[] = {
      {"missing file", nullptr, {}, false},
      {"complete",
       "[Rail]\nenabled=true\nedge=left\nmonitor=DP-1\n",
       {true, "left", "DP-1"},
       false},
      {"edge other than left or right",
       "[Rail]\nenabled=true\nedge=top\n",
       {true, "right", ""},
       false},
      {"no edge, no monitor", "[Rail]\nenabled=false\n", {}, false},
      {"not a key file", "this is not a key file\n", {}, true},
      {"enabled missing: edge and monitor ignored", "[Rail]\nedge=left\nmonitor=X\n", {}, true},
      {"enabled not a boolean", "[Rail]\nenabled=maybe\nedge=left\n", {}, true},
      {"other group only", "[Other]\nenabled=true\n", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(_root / "app.tarvo.pelmora");
    if (c.text) writeFile(c.text);
    const auto result = RailSettingsFile(path()).read();
    EXPECT_EQ(result.settings, c.expected);
    EXPECT_EQ(!result.error.empty(), c.error) << result.error;
  }
}

TEST_F(RailSettingsTest, UnreadableFileGivesDefaultsAndTheLoadError) {
  fs::create_directories(path());  // a folder where the file should be
  const auto result = RailSettingsFile(path()).read();
  EXPECT_EQ(result.settings, RailSettings{});
  EXPECT_FALSE(result.error.empty());
}

TEST_F(RailSettingsTest, SaveWritesAllKeysPrivatelyAndReadsBack) {
  const RailSettings settings{true, "left", "weird\nid=x"};
  RailSettingsFile(path()).save(settings);
  EXPECT_EQ(RailSettingsFile(path()).read().settings, settings);
  struct stat st {};
  ASSERT_EQ(stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(fs::path(path()).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  RailSettingsFile(path()).save(RailSettings{});
  EXPECT_EQ(readFile(), "[Rail]\nenabled=false\nedge=right\nmonitor=\n");
}

TEST_F(RailSettingsTest, SaveFailuresKeepThePreviousFile) {
  // A plain file where the settings folder belongs.
  std::ofstream(_root / "app.tarvo.pelmora") << "x";
  try {
    RailSettingsFile(path()).save({true, "left", ""});
    FAIL() << "saved into a file";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind(), FailureKind::FileSystem);
    EXPECT_EQ(f.message(), "Cannot create desktop settings folder");
  }

  fs::remove(_root / "app.tarvo.pelmora");
  fs::create_directories(fs::path(path()) / "blocker");  // the file's own path is a folder
  try {
    RailSettingsFile(path()).save({true, "left", ""});
    FAIL() << "replaced a folder";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind(), FailureKind::FileSystem);
    EXPECT_NE(f.message(), "Cannot create desktop settings folder");
    EXPECT_FALSE(f.message().empty());
  }
  EXPECT_TRUE(fs::is_directory(fs::path(path()) / "blocker"));
}

}  // namespace
}  // namespace pelmora
