// SPDX-License-Identifier: GPL-3.0-or-later
// The real home screen under a virtual display with 1,000 and 10,000 entries: the time from
// building the window root to its first drawn frame, and the time from one search keystroke to
// the next drawn frame (filtering, rebinding the cards on show and drawing them). Targets on this
// machine: a first frame below 300 ms and a keystroke below 30 ms at 10,000 entries. "loadavg"
// is the one-minute load average at the end; wall figures on a loaded machine include waiting for
// a core.
#include <benchmark/benchmark.h>
#include <gtkmm/entry.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/widgets/brand_images.h"
#include "app/screens/home/home_screen.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "bench/home_bench_data.h"
#include "toolkit/clock.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using Clocked = std::chrono::steady_clock;

// A workspace with `count` entries, loaded once per size.
struct Workspace {
  explicit Workspace(int count) {
    char pattern[] = "/tmp/pelmora-bench-home-XXXXXX";
    folder = mkdtemp(pattern);
    controller =
        std::make_unique<NotesController>(FileLocalStore(folder / "pelmora"), Clock::system());
    blockOn(controller->initialize());
    blockOn(controller->importText(bench::homeNotebookDocument(count)));
    blockOn(controller->setPreference("lastSection", Value("all")));
  }
  ~Workspace() {
    controller.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<NotesController> controller;
};

Workspace& workspace(int count) {
  static std::map<int, std::unique_ptr<Workspace>> workspaces;
  auto& slot = workspaces[count];
  if (!slot) slot = std::make_unique<Workspace>(count);
  return *slot;
}

// One main window showing the home screen; counts the frames it drew.
struct Shown {
  explicit Shown(NotesController& controller) {
    PelmoraAppOptions options;
    options.controller = &controller;
    options.assetsDir = PELMORA_BUNDLE_DIR "/data/assets";
    options.mainWindow = true;
    app = Gtk::make_managed<PelmoraApp>(std::move(options));
    window.set_default_size(1280, 800);
    window.add(*app);
    window.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>&) {
          ++frames;
          return false;
        },
        true);
    window.show_all();
  }
  void waitForFrame(int after) {
    while (frames <= after) g_main_context_iteration(nullptr, TRUE);
  }
  HomeScreen& home() { return *dynamic_cast<HomeScreen*>(app->stack().root()); }

  Gtk::Window window;
  PelmoraApp* app = nullptr;
  int frames = 0;
};

void settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void BM_HomeFirstFrame(benchmark::State& state) {
  NotesController& controller = *workspace(static_cast<int>(state.range(0))).controller;
  for (auto _ : state) {
    const auto start = Clocked::now();
    auto shown = std::make_unique<Shown>(controller);
    shown->waitForFrame(0);
    state.SetIterationTime(std::chrono::duration<double>(Clocked::now() - start).count());
    state.counters["cards"] = static_cast<double>(shown->home().grid().cardsCreated());
    shown.reset();
    settle();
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
  settle();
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
    state.SetIterationTime(std::chrono::duration<double>(Clocked::now() - start).count());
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
  pelmora::bench::ensureDisplay(argc, argv);
  Gtk::Main kit(argc, argv);
  blockOn(pelmora::BrandImages::load(PELMORA_BUNDLE_DIR "/data/assets"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
