// SPDX-License-Identifier: GPL-3.0-or-later
// The real program as separate processes: single instance per session, one profile per data folder.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/glib_handles.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLockWarning =
    "pelmora: Local profile cannot be locked. It may already be open in another session.";

struct Finished {
  int status = -1;
  std::string output;  // stdout and stderr
};

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/instance-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    _dataHome = tmpl;
  }
  void TearDown() override {
    for (auto& process : _running) {
      g_subprocess_force_exit(process.get());
      g_subprocess_wait(process.get(), nullptr, nullptr);
    }
    _running.clear();
    fs::remove_all(_dataHome);
  }

  ObjectPtr<GSubprocessLauncher> launcher() {
    ObjectPtr<GSubprocessLauncher> l(g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE)));
    g_subprocess_launcher_setenv(l.get(), "XDG_DATA_HOME", _dataHome.c_str(), TRUE);
    return l;
  }

  // Starts the program and leaves it running until the test ends.
  GSubprocess* startFirst(const char* option = "--anything") {
    ObjectPtr<GSubprocessLauncher> l(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_setenv(l.get(), "XDG_DATA_HOME", _dataHome.c_str(), TRUE);
    const char* argv[] = {PELMORA_BUNDLE_DIR "/pelmora", option, nullptr};
    _running.emplace_back(g_subprocess_launcher_spawnv(l.get(), argv, nullptr));
    return _running.back().get();
  }

  Finished run(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    auto l = launcher();
    ErrorSlot error;
    ObjectPtr<GSubprocess> process(g_subprocess_launcher_spawnv(l.get(), argv.data(), error.out()));
    Finished result;
    if (!process) {
      ADD_FAILURE() << error.message();
      return result;
    }
    char* out = nullptr;
    g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, &out, nullptr, nullptr);
    CharPtr owned(out);
    result.output = out ? out : "";
    result.status = g_subprocess_get_if_exited(process.get())
                        ? g_subprocess_get_exit_status(process.get())
                        : -1;
    return result;
  }

  // The ids of visible windows titled "pelmora".
  std::string visibleMainWindows() {
    return run({"xdotool", "search", "--onlyvisible", "--name", "^pelmora$"}).output;
  }
  bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) g_usleep(50000);
    return done();
  }
  // Whether the running program shows the control `id` within `seconds`, for screen readers.
  bool showsControl(const char* id, const char* seconds) {
    return run({PELMORA_WAIT_FOR_CONTROL, id, seconds}).status == 0;
  }
  fs::path lockPath() const { return _dataHome / "app.tarvo.pelmora" / "instance.lock"; }

  fs::path _dataHome;
  std::vector<ObjectPtr<GSubprocess>> _running;
};

TEST_F(InstanceTest, SecondStartInTheSameSessionPresentsTheFirst) {
  startFirst();
  ASSERT_TRUE(waitFor([&] { return !visibleMainWindows().empty(); }));
  const std::string window = visibleMainWindows();
  // Hidden (as when the bar is on and the window was closed), then started again.
  run({"xdotool", "search", "--name", "^pelmora$", "windowunmap"});
  ASSERT_TRUE(waitFor([&] { return visibleMainWindows().empty(); }));

  const Finished second = run({PELMORA_BUNDLE_DIR "/pelmora"});
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_TRUE(waitFor([&] { return visibleMainWindows() == window; }));
  EXPECT_NE(g_subprocess_get_identifier(_running[0].get()), nullptr);  // still running
}

TEST_F(InstanceTest, NewEntryOpensInTheRunningInstanceOrOnTheFirstStart) {
  startFirst();
  ASSERT_TRUE(waitFor([&] { return !visibleMainWindows().empty(); }));
  ASSERT_TRUE(showsControl("home-screen", "20"));
  EXPECT_FALSE(showsControl("entry-screen", "0"));
  const Finished second = run({PELMORA_BUNDLE_DIR "/pelmora", "--new-entry"});
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_TRUE(showsControl("entry-screen", "20"));
  g_subprocess_force_exit(_running[0].get());
  g_subprocess_wait(_running[0].get(), nullptr, nullptr);
  _running.clear();

  startFirst("--new-entry");
  ASSERT_TRUE(waitFor([&] { return !visibleMainWindows().empty(); }));
  EXPECT_TRUE(showsControl("entry-screen", "20"));
}

TEST_F(InstanceTest, VersionAndHelpNeitherStartNorReachTheRunningInstance) {
  for (const char* option : {"--version", "--help"}) {
    SCOPED_TRACE(option);
    const Finished finished = run({PELMORA_BUNDLE_DIR "/pelmora", option});
    EXPECT_EQ(finished.status, 0);
    EXPECT_NE(finished.output.find(std::string_view(option) == "--version" ? "pelmora " : "Usage:"),
              std::string::npos)
        << finished.output;
  }
  EXPECT_TRUE(visibleMainWindows().empty());
  EXPECT_FALSE(fs::exists(lockPath())) << "no profile was touched";
}

TEST_F(InstanceTest, AnotherSessionOnTheSameProfileIsRefused) {
  startFirst();
  ASSERT_TRUE(waitFor([&] { return fs::exists(lockPath()) && !visibleMainWindows().empty(); }));
  const std::string before = visibleMainWindows();
  const Finished other = run({"dbus-run-session", "--", PELMORA_BUNDLE_DIR "/pelmora"});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.output.find(kLockWarning), std::string::npos) << other.output;
  EXPECT_EQ(visibleMainWindows(), before);
}

TEST_F(InstanceTest, SymbolicLinkAtTheLockIsRefused) {
  fs::create_directories(lockPath().parent_path());
  fs::create_symlink(_dataHome / "elsewhere", lockPath());
  const Finished start = run({"dbus-run-session", "--", PELMORA_BUNDLE_DIR "/pelmora"});
  EXPECT_EQ(start.status, 1);
  EXPECT_NE(start.output.find(kLockWarning), std::string::npos) << start.output;
  EXPECT_FALSE(fs::exists(_dataHome / "elsewhere"));
  EXPECT_TRUE(visibleMainWindows().empty());
}

// A profile kept only in the folder named after the program: the lock goes there, before the
// application logic looks for its store, so no empty profile is started beside it.
TEST_F(InstanceTest, TheLockFollowsAProfileKeptInTheOlderFolder) {
  const fs::path older = _dataHome / "pelmora";
  fs::create_directories(older / "pelmora");
  startFirst();
  ASSERT_TRUE(waitFor([&] { return !visibleMainWindows().empty(); }));
  EXPECT_TRUE(fs::exists(older / "instance.lock"));
  EXPECT_FALSE(fs::exists(_dataHome / "app.tarvo.pelmora"));
}

}  // namespace
}  // namespace pelmora
