// SPDX-License-Identifier: GPL-3.0-or-later
// The bar on a real Wayland compositor with layer shell: a headless sway that this executable
// starts before GTK connects to it, and ends by its process id when the tests are done.
#include <grp.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/host/rail_harness.h"

namespace pelmora {
namespace {

constexpr const char* kUser = "pelmora-wl";

// sway refuses to run as root, so it runs as an unprivileged user with its own runtime folder.
class HeadlessSway {
 public:
  HeadlessSway() {
    if (!g_find_program_in_path("sway")) return;
    if (!getpwnam(kUser)) {
      gint status = 0;
      const char* argv[] = {"useradd", "-M", "-s", "/usr/sbin/nologin", kUser, nullptr};
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                   nullptr, nullptr, nullptr, &status, nullptr);
    }
    const passwd* user = getpwnam(kUser);
    if (!user) return;
    _uid = user->pw_uid;
    _gid = user->pw_gid;
    char tmpl[] = "/tmp/rail-wayland-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    _runtime = tmpl;
    chown(_runtime.c_str(), _uid, _gid);
    chmod(_runtime.c_str(), 0700);
    std::ofstream(_runtime / "sway.conf") << "output HEADLESS-1 resolution 1920x1080\n";
    chown((_runtime / "sway.conf").c_str(), _uid, _gid);

    const std::string runtimeEnv = "XDG_RUNTIME_DIR=" + _runtime.string();
    const std::string config = (_runtime / "sway.conf").string();
    const char* argv[] = {"sway", "-c", config.c_str(), nullptr};
    const char* envp[] = {runtimeEnv.c_str(),          "WLR_BACKENDS=headless",
                          "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                          "PATH=/usr/bin:/bin",        nullptr};
    GPid pid = 0;
    if (!g_spawn_async(
            nullptr, const_cast<gchar**>(argv), const_cast<gchar**>(envp),
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_DO_NOT_REAP_CHILD |
                                     G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
            dropPrivileges, this, &pid, nullptr)) {
      return;
    }
    _pid = pid;
    for (int i = 0; i < 500 && socket().empty(); ++i) g_usleep(10000);
  }

  ~HeadlessSway() {
    if (_pid > 0) {
      kill(_pid, SIGTERM);
      waitpid(_pid, nullptr, 0);
    }
    if (!_runtime.empty()) std::filesystem::remove_all(_runtime);
  }

  bool running() const { return _pid > 0 && !socket().empty() && !ipcSocket().empty(); }
  const std::filesystem::path& runtime() const { return _runtime; }

  std::string socket() const { return _find("wayland-", false); }
  std::string ipcSocket() const { return _find("sway-ipc.", true); }

  bool swaymsg(const std::vector<std::string>& command) const {
    std::vector<const char*> argv = {"swaymsg", "-s", nullptr};
    const std::string ipc = (_runtime / ipcSocket()).string();
    argv[2] = ipc.c_str();
    for (const auto& part : command) argv.push_back(part.c_str());
    argv.push_back(nullptr);
    gint status = 1;
    g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                 static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                 nullptr, nullptr, nullptr, nullptr, &status, nullptr);
    return g_spawn_check_wait_status(status, nullptr);
  }

 private:
  static void dropPrivileges(gpointer data) {
    auto* self = static_cast<HeadlessSway*>(data);
    if (setgroups(0, nullptr) != 0 || setgid(self->_gid) != 0 || setuid(self->_uid) != 0)
      _exit(127);
  }

  std::string _find(const std::string& prefix, bool wantSock) const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(_runtime, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0 || name.ends_with(".lock")) continue;
      if (wantSock != name.ends_with(".sock")) continue;
      return name;
    }
    return {};
  }

  uid_t _uid = 0;
  gid_t _gid = 0;
  std::filesystem::path _runtime;
  GPid _pid = 0;
};

HeadlessSway* gSway = nullptr;

class WaylandRailTest : public RailHarness {
 protected:
  void SetUp() override {
    if (!gSway || !gSway->running()) GTEST_SKIP() << "sway is not installed or did not start";
    RailHarness::SetUp();
  }

  static std::vector<std::string> ids(const ValueMap& state) {
    std::vector<std::string> result;
    for (const Value& monitor : state.at("monitors").asList()) {
      result.push_back(monitor.get("id")->asString());
    }
    return result;
  }
};

TEST_F(WaylandRailTest, BarOnOutputsByName) {
  start();
  ValueMap s = state("initialize");
  EXPECT_EQ(s.at("backend"), Value("wayland"));
  EXPECT_EQ(s.at("available"), Value(true));
  EXPECT_EQ(ids(s), std::vector<std::string>{"HEADLESS-1"});
  EXPECT_EQ(s.at("monitors").asList()[0].get("label")->asString(), "HEADLESS-1 \u00b7 headless");

  s = state("configure", ValueMap{{"enabled", true}, {"monitor", "HEADLESS-2"}});
  ASSERT_NE(_rail->railWindow(), nullptr);
  EXPECT_TRUE(gtk_layer_is_layer_window(_rail->railWindow()));
  EXPECT_TRUE(gtk_layer_get_anchor(_rail->railWindow(), GTK_LAYER_SHELL_EDGE_RIGHT));
  EXPECT_FALSE(gtk_layer_get_anchor(_rail->railWindow(), GTK_LAYER_SHELL_EDGE_TOP));
  // The chosen output is not there yet: the bar falls back to the first one.
  GdkDisplay* display = gdk_display_get_default();
  EXPECT_EQ(gtk_layer_get_monitor(_rail->railWindow()),
            nullptr == gdk_display_get_primary_monitor(display)
                ? gdk_display_get_monitor(display, 0)
                : gdk_display_get_primary_monitor(display));

  _changed.clear();
  ASSERT_TRUE(gSway->swaymsg({"create_output"}));
  ASSERT_TRUE(testing::pumpUntil([&] { return !_changed.empty(); }));
  testing::settle();
  g_usleep(200000);
  testing::settle();
  // The output's arrival and its later geometry and work-area notifications may each refresh the
  // list, but the very first "changed" already carries the complete new list.
  ASSERT_FALSE(_changed.empty());
  for (const Value& changed : _changed) {
    EXPECT_EQ(ids(changed.asMap()), (std::vector<std::string>{"HEADLESS-1", "HEADLESS-2"}));
  }
  ASSERT_EQ(gdk_display_get_n_monitors(display), 2);
  GdkMonitor* chosen = gtk_layer_get_monitor(_rail->railWindow());
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen, gdk_display_get_monitor(display, 1));

  // Back to automatic, then to the first output by name.
  state("configure", ValueMap{{"monitor", "HEADLESS-1"}});
  EXPECT_EQ(gtk_layer_get_monitor(_rail->railWindow()), gdk_display_get_monitor(display, 0));
  s = state("configure", ValueMap{{"edge", "left"}});
  EXPECT_TRUE(gtk_layer_get_anchor(_rail->railWindow(), GTK_LAYER_SHELL_EDGE_LEFT));
  EXPECT_FALSE(gtk_layer_get_anchor(_rail->railWindow(), GTK_LAYER_SHELL_EDGE_RIGHT));
  EXPECT_EQ(gtk_layer_get_keyboard_mode(_rail->railWindow()), GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  state("expand");
  EXPECT_EQ(gtk_layer_get_keyboard_mode(_rail->railWindow()),
            GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
}

}  // namespace
}  // namespace pelmora

#ifdef __SANITIZE_ADDRESS__
// libwayland-client has no frame pointers, so the fast unwinder stops inside it and the leak
// suppression for gtk-layer-shell's process-long registry (tests/lsan.supp) would never match.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  int result = 0;
  {
    pelmora::HeadlessSway sway;
    if (sway.running()) {
      setenv("XDG_RUNTIME_DIR", sway.runtime().c_str(), 1);
      setenv("WAYLAND_DISPLAY", sway.socket().c_str(), 1);
      setenv("GDK_BACKEND", "wayland", 1);
      if (gtk_init_check(&argc, &argv)) pelmora::gSway = &sway;
    }
    result = RUN_ALL_TESTS();
    if (pelmora::gSway) gdk_display_close(gdk_display_get_default());
  }
  return result;
}
