// SPDX-License-Identifier: GPL-3.0-or-later
// A headless sway with layer shell for the tests that run on Wayland: started before GTK connects
// to it and ended by its process id.
#pragma once

#include <glib.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelmora {

inline constexpr const char* kSwayUser = "pelmora-wl";

// sway refuses to run as root, so it runs as an unprivileged user with its own runtime folder.
class HeadlessSway {
 public:
  HeadlessSway() {
    if (!g_find_program_in_path("sway")) return;
    if (!getpwnam(kSwayUser)) {
      gint status = 0;
      const char* argv[] = {"useradd", "-M", "-s", "/usr/sbin/nologin", kSwayUser, nullptr};
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                   nullptr, nullptr, nullptr, &status, nullptr);
    }
    const passwd* user = getpwnam(kSwayUser);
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

}  // namespace pelmora
