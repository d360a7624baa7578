// SPDX-License-Identifier: GPL-3.0-or-later
// pelmora and a comparable gtkmm notes program (Debian's `gnote`) started side by side, one
// after the other in every round, on the same entries: the time from spawning the process to
// the first MapNotify of its main window, and the process's peak memory (VmHWM) a moment after.
// pelmora gets its entries with pelmora-cli import-backup, the peer as its own note files in a
// data folder of its own. The peer is only measured when it is installed (it is never needed
// by the build or the tests); without it only pelmora's figures are reported.
// Targets on this machine: at 100 entries at most 0.9x the peer's time and no more memory than
// the peer; at 10,000 entries at most 200 MiB and at least 10x faster than the peer.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/home_bench_data.h"

// Last: Xlib defines macros (Bool, None) that clash with names of the project's headers.
#include <X11/Xlib.h>

namespace pelmora {
namespace {

using Clocked = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kPeer = "/usr/bin/gnote";

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The peer's note file for the entry of the same number as pelmora's generated notebook.
void writePeerNote(const std::filesystem::path& folder, int i) {
  const std::string number = std::to_string(i);
  const std::string title = "Entry " + number;
  const std::string body = "Some words about entry " + number +
                           ", a second sentence that makes the preview wrap,\nand a line.";
  char date[64];
  std::snprintf(date, sizeof date, "2024-%02d-%02dT%02d:%02d:00.0000000+00:00", 1 + i % 12,
                1 + i % 28, i % 24, i % 60);
  char guid[40];
  std::snprintf(guid, sizeof guid, "%08x-0000-4000-8000-%012x", i + 1, i + 1);
  std::ofstream(folder / (std::string(guid) + ".note"))
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<note version=\"0.3\" xmlns:link=\"http://beatniksoftware.com/tomboy/link\" "
         "xmlns:size=\"http://beatniksoftware.com/tomboy/size\" "
         "xmlns=\"http://beatniksoftware.com/tomboy\">\n"
      << "  <title>" << xmlEscaped(title) << "</title>\n"
      << "  <text xml:space=\"preserve\"><note-content version=\"0.1\">" << xmlEscaped(title)
      << "\n\n"
      << xmlEscaped(body) << "</note-content></text>\n"
      << "  <last-change-date>" << date << "</last-change-date>\n"
      << "  <last-metadata-change-date>" << date << "</last-metadata-change-date>\n"
      << "  <create-date>" << date << "</create-date>\n"
      << "  <cursor-position>0</cursor-position>\n  <width>450</width>\n  <height>360</height>\n"
         "  <x>-1</x>\n  <y>-1</y>\n  <tags>\n    <tag>tag"
      << (i % 13) << "</tag>\n  </tags>\n  <open-on-startup>False</open-on-startup>\n</note>\n";
}

// Data folders (XDG_DATA_HOME) for both programs with `count` entries, made once per size.
struct Homes {
  std::filesystem::path root;
  std::filesystem::path pelmora;
  std::filesystem::path peer;
};

std::map<int, Homes>& allHomes() {
  static std::map<int, Homes> homes;
  return homes;
}

const Homes& homesFor(int count) {
  auto found = allHomes().find(count);
  if (found != allHomes().end()) return found->second;
  char pattern[] = "/tmp/pelmora-bench-peer-XXXXXX";
  Homes homes;
  homes.root = mkdtemp(pattern);
  homes.pelmora = homes.root / "pelmora";
  homes.peer = homes.root / "peer";
  std::filesystem::create_directories(homes.pelmora);
  std::filesystem::create_directories(homes.peer / "gnote");
  const std::filesystem::path backup = homes.root / "backup.json";
  std::ofstream(backup) << bench::homeNotebookDocument(count);
  const std::string command = "XDG_DATA_HOME='" + homes.pelmora.string() +
                              "' '" PELMORA_BUNDLE_DIR "/pelmora-cli' import-backup '" +
                              backup.string() + "' > /dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("import-backup failed");
  std::filesystem::remove(backup);
  for (int i = 0; i < count; ++i) writePeerNote(homes.peer / "gnote", i);
  return allHomes().emplace(count, std::move(homes)).first->second;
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

struct Start {
  double seconds = 0;
  double peakMiB = 0;
};

// GTK keeps the visuals it picked with OpenGL on the root window, so that only the first GTK
// program of a display session loads the OpenGL driver; dropping them makes the next start such
// a first one.
void forgetVisuals(Display* display) {
  XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "GDK_VISUALS", False));
  XSync(display, False);
}

// One start of `program` with XDG_DATA_HOME at `home`; nullopt when it did not show a window.
std::optional<Start> startOnce(Display* display, const char* program,
                               const std::filesystem::path& home, bool peer, bool firstOfSession) {
  if (firstOfSession) forgetVisuals(display);
  XSync(display, True);
  gchar** env = g_environ_setenv(g_get_environ(), "XDG_DATA_HOME", home.c_str(), TRUE);
  // The peer keeps its settings in memory, so that the benchmark leaves the user's alone.
  if (peer) env = g_environ_setenv(env, "GSETTINGS_BACKEND", "memory", TRUE);
  gchar* argv[] = {const_cast<gchar*>(program), nullptr};
  GPid pid = 0;
  const auto start = Clocked::now();
  const bool spawned =
      g_spawn_async(nullptr, argv, env,
                    GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &pid, nullptr);
  g_strfreev(env);
  if (!spawned) return std::nullopt;
  const bool mapped = waitForMap(display, 60s);
  Start result;
  result.seconds = std::chrono::duration<double>(Clocked::now() - start).count();
  // Memory settles once the first frame's work is done.
  std::this_thread::sleep_for(1500ms);
  result.peakMiB = static_cast<double>(peakKiB(pid)) / 1024.0;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  if (!mapped) return std::nullopt;
  return result;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration is one round: both programs, the one that goes first alternating. One untimed
// start of each comes first to fill the page cache. The second argument chooses between a start
// within a desktop session (1: GTK's OpenGL visuals are known from an earlier program) and the
// first GTK start of a session (0: each start loads the OpenGL driver to pick them). The manual
// time is pelmora's; the counters hold both programs' medians, each one's largest peak, and the
// ratios pelmora / peer.
void BM_StartBesidePeer(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool first = state.range(1) == 0;
  const Homes& homes = homesFor(count);
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    state.SkipWithError("no X display");
    return;
  }
  XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);
  const bool withPeer = access(kPeer, X_OK) == 0;
  constexpr const char* kOwn = PELMORA_BUNDLE_DIR "/pelmora";
  if (!startOnce(display.get(), kOwn, homes.pelmora, false, first) ||
      (withPeer && !startOnce(display.get(), kPeer, homes.peer, true, first))) {
    state.SkipWithError("a program showed no window");
    return;
  }
  std::vector<double> ownTimes, ownPeaks, peerTimes, peerPeaks;
  bool peerFirst = true;
  for (auto _ : state) {
    std::optional<Start> own, peer;
    if (withPeer && peerFirst) peer = startOnce(display.get(), kPeer, homes.peer, true, first);
    own = startOnce(display.get(), kOwn, homes.pelmora, false, first);
    if (withPeer && !peerFirst) peer = startOnce(display.get(), kPeer, homes.peer, true, first);
    peerFirst = !peerFirst;
    if (!own || (withPeer && !peer)) {
      state.SkipWithError("a program showed no window");
      return;
    }
    state.SetIterationTime(own->seconds);
    ownTimes.push_back(own->seconds);
    ownPeaks.push_back(own->peakMiB);
    if (peer) {
      peerTimes.push_back(peer->seconds);
      peerPeaks.push_back(peer->peakMiB);
    }
  }
  state.counters["pelmora_ms"] = median(ownTimes) * 1000;
  state.counters["pelmora_MiB"] = *std::max_element(ownPeaks.begin(), ownPeaks.end());
  if (withPeer) {
    state.counters["peer_ms"] = median(peerTimes) * 1000;
    state.counters["peer_MiB"] = *std::max_element(peerPeaks.begin(), peerPeaks.end());
    state.counters["time_ratio"] = median(ownTimes) / median(peerTimes);
    state.counters["memory_ratio"] = state.counters["pelmora_MiB"] / state.counters["peer_MiB"];
  } else {
    state.SetLabel("peer not installed");
  }
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_StartBesidePeer)
    ->ArgNames({"entries", "in_session"})
    ->ArgsProduct({{100, 10000}, {1, 0}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  pelmora::bench::ensureDisplay(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [count, homes] : pelmora::allHomes()) std::filesystem::remove_all(homes.root);
  return 0;
}
