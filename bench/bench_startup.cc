// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a workspace of 10,000 entries (imported with pelmora-cli from a generated
// backup): the time from starting the process to the main window's first frame, and the
// process's peak memory (VmHWM) a moment after it. The host maps the main window only once the
// application has drawn its first frame, so the window's MapNotify marks that frame. Targets on
// this machine: 660 ms and 200 MiB. "loadavg" is the one-minute load average at the end; wall
// figures on a loaded machine include waiting for a core.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/home_bench_data.h"

// Last: Xlib defines macros (Bool, None) that clash with names of the project's headers.
#include <X11/Xlib.h>

namespace pelmora {
namespace {

using Clocked = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// A data folder whose workspace holds 10,000 entries, made once.
const std::filesystem::path& dataHome() {
  static const std::filesystem::path folder = [] {
    char pattern[] = "/tmp/pelmora-bench-startup-XXXXXX";
    const std::filesystem::path home = mkdtemp(pattern);
    const std::filesystem::path backup = home / "backup.json";
    std::ofstream(backup) << bench::homeNotebookDocument(10000);
    const std::string command = "XDG_DATA_HOME='" + home.string() +
                                "' '" PELMORA_BUNDLE_DIR "/pelmora-cli' import-backup '" +
                                backup.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("import-backup failed");
    std::filesystem::remove(backup);
    return home;
  }();
  return folder;
}

long peakKiB(GPid pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Waits for the first top-level window mapped after the start; false after `limit`.
bool waitForMap(Display* display, std::chrono::milliseconds limit) {
  const auto end = Clocked::now() + limit;
  while (Clocked::now() < end) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  const std::filesystem::path& home = dataHome();
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    state.SkipWithError("no X display");
    return;
  }
  XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);
  double peakMiB = 0;
  for (auto _ : state) {
    XSync(display.get(), True);
    gchar** env = g_environ_setenv(g_get_environ(), "XDG_DATA_HOME", home.c_str(), TRUE);
    gchar* argv[] = {const_cast<gchar*>(PELMORA_BUNDLE_DIR "/pelmora"), nullptr};
    GPid pid = 0;
    const auto start = Clocked::now();
    const bool spawned = g_spawn_async(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &pid, nullptr);
    g_strfreev(env);
    if (!spawned) {
      state.SkipWithError("cannot start pelmora");
      return;
    }
    const bool mapped = waitForMap(display.get(), 30s);
    state.SetIterationTime(std::chrono::duration<double>(Clocked::now() - start).count());
    // Memory settles once the first frame's work is done.
    std::this_thread::sleep_for(1500ms);
    peakMiB = std::max(peakMiB, static_cast<double>(peakKiB(pid)) / 1024.0);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    if (!mapped) {
      state.SkipWithError("the main window was not shown");
      return;
    }
  }
  state.counters["peak_MiB"] = peakMiB;
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  pelmora::bench::ensureDisplay(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(pelmora::dataHome());
  return 0;
}
