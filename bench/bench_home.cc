// SPDX-License-Identifier: GPL-3.0-or-later
// The real home screen under a virtual display with 1,000 and 10,000 entries: the time from
// building the window root to its first drawn frame, and the time from one search keystroke to
// the next drawn frame (filtering, rebinding the cards on show and drawing them). Targets on this
// machine: a first frame below 300 ms and a keystroke below 30 ms at 10,000 entries. "loadavg"
// is the one-minute load average at the end; wall figures on a loaded machine include waiting for
// a core.
#include <benchmark/benchmark.h>
#include <gtkmm/entry.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/screens/home/home_screen.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "bench/gui_bench_support.h"
#include "bench/home_bench_data.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using bench::Clocked;

// A workspace with `count` entries, loaded once per size.
struct Workspace : bench::ScratchNotebook {
  explicit Workspace(int count) : ScratchNotebook("home") {
    blockOn(controller->importText(bench::homeNotebookDocument(count)));
    blockOn(controller->setPreference("lastSection", Value("all")));
  }
};

Workspace& workspace(int count) {
  static std::map<int, std::unique_ptr<Workspace>> workspaces;
  auto& slot = workspaces[count];
  if (!slot) slot = std::make_unique<Workspace>(count);
  return *slot;
}

// One main window showing the home screen; counts the frames it drew.
struct Shown : bench::AppWindow {
  explicit Shown(NotesController& controller) : AppWindow(bench::mainWindowOptions(controller)) {}
  HomeScreen& home() { return *dynamic_cast<HomeScreen*>(app->stack().root()); }
};

void BM_HomeFirstFrame(benchmark::State& state) {
  NotesController& controller = *workspace(static_cast<int>(state.range(0))).controller;
  for (auto _ : state) {
    const auto start = Clocked::now();
    auto shown = std::make_unique<Shown>(controller);
    shown->waitForFrame(0);
    state.SetIterationTime(bench::secondsSince(start));
    state.counters["cards"] = static_cast<double>(shown->home().grid().cardsCreated());
    shown.reset();
    bench::settle();
  }
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_HomeFirstFrame)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_HomeSearchKeystroke(benchmark::State& state) {
  NotesController& controller = *workspace(static_cast<int>(state.range(0))).controller;
  Shown shown(controller);
  shown.waitForFrame(0);
  bench::settle();
  std::function<Gtk::Entry*(Gtk::Widget&)> find = [&](Gtk::Widget& widget) -> Gtk::Entry* {
    if (widget.get_name() == "search") return dynamic_cast<Gtk::Entry*>(&widget);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (Gtk::Entry* found = find(*child)) return found;
      }
    }
    return nullptr;
  };
  Gtk::Entry* search = find(shown.home());
  // Typing "entry 12", then taking it back, one character at a time.
  const std::string word = "entry 12";
  std::size_t step = 0;
  for (auto _ : state) {
    const std::size_t length = step <= word.size() ? step : 2 * word.size() - step;
    step = (step + 1) % (2 * word.size());
    const int frames = shown.frames;
    const auto start = Clocked::now();
    search->set_text(word.substr(0, length));
    shown.window.queue_draw();
    shown.waitForFrame(frames);
    state.SetIterationTime(bench::secondsSince(start));
  }
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_HomeSearchKeystroke)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(48)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  return pelmora::bench::runGuiBenchmarks(argc, argv, pelmora::bench::loadBrandImages);
}
