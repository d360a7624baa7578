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

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/models/json.h"
#include "app/screens/conflicts/conflicts_screen.h"
#include "app/screens/conflicts/version_card.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "bench/gui_bench_support.h"
#include "bench/home_bench_data.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using bench::Clocked;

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
      if (at != std::string::npos)
        body.replace(at, 12, "found fresh figs number " + std::to_string(v));
    }
    body.insert(body.size() / kVersions * v,
                "A line only version " + std::to_string(v) + " has.\n");
    const std::size_t drop = body.find('\n', body.size() / 3 + v * 1500);
    body.erase(drop, body.find('\n', drop + 1) - drop);
    revisions.emplace_back(revision("r" + std::to_string(v + 1), ValueList{"r0"}, body));
  }
  ValueMap document{
      {"format", "app.tarvo.pelmora"}, {"version", 2}, {"revisions", std::move(revisions)}};
  return canonical(Value(std::move(document)));
}

struct Workspace : bench::ScratchNotebook {
  Workspace() : ScratchNotebook("conflicts") {
    blockOn(controller->importText(conflictDocument()));
  }
};

Workspace& workspace() {
  static Workspace shared;
  return shared;
}

// The main window with the home screen drawn; counts the frames it draws.
struct Shown : bench::AppWindow {
  explicit Shown(NotesController& controller) : AppWindow(bench::mainWindowOptions(controller)) {
    waitForFrame(0);
    bench::settle();
  }
  // Puts the conflicts screen on the stack and runs the loop until it has been drawn.
  ConflictsScreen& openDrawn(NotesController& controller) {
    const int before = frames;
    auto* screen = Gtk::make_managed<ConflictsScreen>(controller);
    app->stack().push(*screen);
    waitForFrame(before);
    return *screen;
  }
};

void BM_ConflictsFirstFrame(benchmark::State& state) {
  NotesController& controller = *workspace().controller;
  for (auto _ : state) {
    auto shown = std::make_unique<Shown>(controller);
    const auto start = Clocked::now();
    ConflictsScreen& screen = shown->openDrawn(controller);
    state.SetIterationTime(bench::secondsSince(start));
    state.counters["cards"] = static_cast<double>(screen.cards().size());
    while (screen.comparing()) g_main_context_iteration(nullptr, TRUE);
    shown.reset();
    bench::settle();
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
    const auto start = Clocked::now();
    ConflictsScreen& screen = shown->openDrawn(controller);
    // From the first frame on, a 1 ms timer notes how long the loop went without reaching it.
    double stall = 0;
    double settled = 0;
    {
      bench::GapRecorder gaps(G_PRIORITY_HIGH,
                              [&] { return !shown->app->stack().get_transition_running(); });
      while (screen.comparing()) g_main_context_iteration(nullptr, TRUE);
      const double compared = bench::secondsSince(start);
      // The marks are laid and drawn, and the text views lay out the rest of their text.
      const auto until = Clocked::now() + std::chrono::milliseconds(500);
      while (Clocked::now() < until) g_main_context_iteration(nullptr, TRUE);
      stall = gaps.longestMs();
      settled = gaps.longestSettledMs();
      compareTimes.push_back(compared * 1000);
      state.SetIterationTime(compared);
    }
    worstStall = std::max(worstStall, stall);
    worstSettled = std::max(worstSettled, settled);
    std::size_t marked = 0;
    for (VersionCard* card : screen.cards()) marked += card->marks().preview.size();
    state.counters["markedLines"] = static_cast<double>(marked);
    shown.reset();
    bench::settle();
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
  return pelmora::bench::runGuiBenchmarks(argc, argv, pelmora::bench::loadBrandImages);
}
