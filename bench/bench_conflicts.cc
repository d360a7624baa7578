// SPDX-License-Identifier: GPL-3.0-or-later
// The conflicts screen under a virtual display with one entry in five versions, each with a body
// of 100 KB that differs from the others in a few places. BM_ConflictsFirstFrame: the time from
// putting the screen on the window's stack to its first drawn frame. BM_ConflictsComparison: from
// putting it there until every card carries its marks (the time reported), and the longest the
// main loop went without turning over after the first frame, while the marks arrive and the long
// texts reach their text views ("stallMs", read from a 1 ms timer, over 500 ms), and the same once
// the screen stack's 150 ms crossfade is over ("settledStallMs"): the crossfade draws both screens
// in every frame, whatever they show. The comparison runs on a worker; laying its marks takes the
// main loop about a millisecond. Targets on this machine: a
// first frame below 150 ms, and no stall above 16 ms while the versions are compared. "loadavg"
// is the one-minute load average at the end.
#include <benchmark/benchmark.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/models/json.h"
#include "app/screens/conflicts/conflicts_screen.h"
#include "app/screens/conflicts/version_card.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "app/widgets/brand_images.h"
#include "bench/home_bench_data.h"
#include "toolkit/clock.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using Clocked = std::chrono::steady_clock;

constexpr int kVersions = 5;
constexpr std::size_t kBodyBytes = 100'000;

ValueMap entry(const std::string& body) {
  return ValueMap{{"id", "c1"},
                  {"section", "note"},
                  {"title", "Travel diary"},
                  {"body", body},
                  {"done", false},
                  {"tags", ValueList{"travel"}},
                  {"createdUtc", "2024-01-01T10:00:00.000Z"},
                  {"modifiedUtc", "2024-01-01T10:00:00.000Z"}};
}

Value revision(const std::string& id, ValueList parents, const std::string& body) {
  return ValueMap{{"revision", id},
                  {"key", "item:c1"},
                  {"parents", std::move(parents)},
                  {"modifiedUtc", "2024-01-02T10:00:00.000Z"},
                  {"data", entry(body)}};
}

// A base body of about 100 KB in lines of prose, and five versions of it that each reword a few
// lines in different places, add one and drop one.
std::string conflictDocument() {
  std::string base;
  for (int line = 0; base.size() < kBodyBytes; ++line) {
    base += "Day " + std::to_string(line) +
            ": we walked along the river, bought bread at the market and wrote postcards home.\n";
  }
  ValueList revisions{revision("r0", {}, base)};
  for (int v = 0; v < kVersions; ++v) {
    std::string body = base;
    for (int k = 0; k < 4; ++k) {
      const std::size_t at = body.find("bought bread", (body.size() / 5) * (k + 1) / 2 + v * 997);
      if (at != std::string::npos) body.replace(at, 12, "found fresh figs number " + std::to_string(v));
    }
    body.insert(body.size() / kVersions * v, "A line only version " + std::to_string(v) + " has.\n");
    const std::size_t drop = body.find('\n', body.size() / 3 + v * 1500);
    body.erase(drop, body.find('\n', drop + 1) - drop);
    revisions.emplace_back(revision("r" + std::to_string(v + 1), ValueList{"r0"}, body));
  }
  ValueMap document{{"format", "app.tarvo.pelmora"}, {"version", 2},
                    {"revisions", std::move(revisions)}};
  return canonical(Value(std::move(document)));
}

struct Workspace {
  Workspace() {
    char pattern[] = "/tmp/pelmora-bench-conflicts-XXXXXX";
    folder = mkdtemp(pattern);
    controller =
        std::make_unique<NotesController>(FileLocalStore(folder / "pelmora"), Clock::system());
    blockOn(controller->initialize());
    blockOn(controller->importText(conflictDocument()));
  }
  ~Workspace() {
    controller.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<NotesController> controller;
};

Workspace& workspace() {
  static Workspace shared;
  return shared;
}

// The main window with the home screen drawn; counts the frames it draws.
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
    waitForFrame(0);
    settle();
  }
  static void settle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  void waitForFrame(int after) {
    while (frames <= after) g_main_context_iteration(nullptr, TRUE);
  }
  ConflictsScreen& open(NotesController& controller) {
    auto* screen = Gtk::make_managed<ConflictsScreen>(controller);
    app->stack().push(*screen);
    return *screen;
  }

  Gtk::Window window;
  PelmoraApp* app = nullptr;
  int frames = 0;
};

void BM_ConflictsFirstFrame(benchmark::State& state) {
  NotesController& controller = *workspace().controller;
  for (auto _ : state) {
    auto shown = std::make_unique<Shown>(controller);
    const int frames = shown->frames;
    const auto start = Clocked::now();
    ConflictsScreen& screen = shown->open(controller);
    shown->waitForFrame(frames);
    state.SetIterationTime(std::chrono::duration<double>(Clocked::now() - start).count());
    state.counters["cards"] = static_cast<double>(screen.cards().size());
    while (screen.comparing()) g_main_context_iteration(nullptr, TRUE);
    shown.reset();
    Shown::settle();
  }
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_ConflictsFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ConflictsComparison(benchmark::State& state) {
  NotesController& controller = *workspace().controller;
  double worstStall = 0;
  double worstSettled = 0;
  std::vector<double> compareTimes;
  for (auto _ : state) {
    auto shown = std::make_unique<Shown>(controller);
    const int frames = shown->frames;
    const auto start = Clocked::now();
    ConflictsScreen& screen = shown->open(controller);
    shown->waitForFrame(frames);
    // From the first frame on, a 1 ms timer notes how long the loop went without reaching it.
    Clocked::time_point last = Clocked::now();
    double stall = 0;
    double settled = 0;
    sigc::connection ticks = Glib::signal_timeout().connect(
        [&] {
          const Clocked::time_point now = Clocked::now();
          const double gap = std::chrono::duration<double, std::milli>(now - last).count();
          stall = std::max(stall, gap);
          if (!shown->app->stack().get_transition_running()) settled = std::max(settled, gap);
          last = now;
          return true;
        },
        1, Glib::PRIORITY_HIGH);
    while (screen.comparing()) g_main_context_iteration(nullptr, TRUE);
    const double compared = std::chrono::duration<double>(Clocked::now() - start).count();
    // The marks are laid and drawn, and the text views lay out the rest of their text.
    const auto until = Clocked::now() + std::chrono::milliseconds(500);
    while (Clocked::now() < until) g_main_context_iteration(nullptr, TRUE);
    ticks.disconnect();
    state.SetIterationTime(compared);
    worstStall = std::max(worstStall, stall);
    worstSettled = std::max(worstSettled, settled);
    compareTimes.push_back(compared * 1000);
    std::size_t marked = 0;
    for (VersionCard* card : screen.cards()) marked += card->marks().preview.size();
    state.counters["markedLines"] = static_cast<double>(marked);
    shown.reset();
    Shown::settle();
  }
  state.counters["stallMs"] = worstStall;
  state.counters["settledStallMs"] = worstSettled;
  state.counters["slowestCompareMs"] = *std::max_element(compareTimes.begin(), compareTimes.end());
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_ConflictsComparison)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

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
