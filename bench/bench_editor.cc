// SPDX-License-Identifier: GPL-3.0-or-later
// The entry editor under a virtual display on a note whose body is 1 MiB of text, shown in the
// document editor with spelling checked: the time from building the editor screen to its first
// drawn frame, and the main-loop time of one keystroke in the body including the redraw it causes
// (without the time the loop waits for the display and the next frame tick; "wall_ms" is the time
// to the drawn frame). Targets: a first frame within 150 ms and a keystroke within 16 ms (one
// frame). "loadavg" is the one-minute load average at the end.
//
// "after_ms" is the longest single main-loop step in the 1.5 s after the first frame, while the
// rest of a long body joins the view.
#include <benchmark/benchmark.h>
#include <gtkmm/textview.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/screens/editor/editor_screen.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "bench/gui_bench_support.h"
#include "bench/home_bench_data.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using bench::Clocked;

constexpr std::size_t kBodyBytes = 1 << 20;

// Time the main loop spends waiting in poll (for the display, for the next frame tick): what a
// keystroke leaves of the frame is the wall time without it.
Clocked::duration polled{};
GPollFunc systemPoll = nullptr;

gint timedPoll(GPollFD* fds, guint count, gint timeout) {
  const auto start = Clocked::now();
  const gint result = systemPoll(fds, count, timeout);
  polled += Clocked::now() - start;
  return result;
}

std::string longBody() {
  const std::string line =
      "Ein langer Absatz mit gewöhnlichen Wörtern, damit die Zeilen umbrechen und wachsen.\n";
  std::string body;
  body.reserve(kBodyBytes + line.size());
  while (body.size() < kBodyBytes) body += line;
  body.resize(kBodyBytes);
  return body;
}

// A workspace holding one note with the long body, and the window that shows the editors.
struct Bench : bench::ScratchNotebook, bench::CountedWindow {
  Bench() : ScratchNotebook("editor") {
    SaveItemRequest request;
    request.section = "note";
    request.title = "Long note";
    request.body = longBody();
    blockOn(controller->saveItem(std::move(request)));
    note = controller->notebook().items().front();

    app = Gtk::make_managed<PelmoraApp>(bench::appOptions(*controller));
    show(*app);
    waitForFrame(0);
    bench::settle();
  }
  ~Bench() { window.remove(); }

  EditorScreen* push() {
    EditorScreenOptions options;
    options.controller = controller.get();
    options.revision = note;
    auto* screen = Gtk::make_managed<EditorScreen>(std::move(options));
    app->stack().push(*screen);
    return screen;
  }

  RevisionPtr note;
  PelmoraApp* app = nullptr;
};

Bench& bench() {
  static Bench shared;
  return shared;
}

Gtk::TextView* findView(Gtk::Widget& widget, const std::string& name) {
  if (widget.get_name() == name) return dynamic_cast<Gtk::TextView*>(&widget);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::TextView* found = findView(*child, name)) return found;
    }
  }
  return nullptr;
}

void BM_EditorFirstFrame(benchmark::State& state) {
  Bench& b = bench();
  double longest = 0;
  for (auto _ : state) {
    const int frames = b.frames;
    const auto start = Clocked::now();
    b.push();
    b.waitForFrame(frames);
    state.SetIterationTime(bench::secondsSince(start));
    // The rest of the body joins the view afterwards: the longest the loop is busy at once
    // until the screen has the whole text.
    const auto until = Clocked::now() + std::chrono::milliseconds(1500);
    while (Clocked::now() < until) {
      polled = {};
      const auto step = Clocked::now();
      g_main_context_iteration(nullptr, FALSE);
      const double busy =
          std::chrono::duration<double, std::milli>(Clocked::now() - step - polled).count();
      longest = std::max(longest, busy);
    }
    b.app->stack().pop();
    bench::settle();
  }
  state.counters["after_ms"] = longest;
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_EditorFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_EditorBodyKeystroke(benchmark::State& state) {
  Bench& b = bench();
  EditorScreen* screen = b.push();
  b.waitForFrame(b.frames);
  bench::settle();
  Gtk::TextView* view = findView(*screen, "document-content");
  view->grab_focus();
  view->get_buffer()->place_cursor(view->get_buffer()->get_iter_at_offset(400));
  bench::settle();
  double wall = 0;
  for (auto _ : state) {
    const int frames = b.frames;
    const auto start = Clocked::now();
    polled = {};
    view->get_buffer()->insert_at_cursor("x");
    b.waitForFrame(frames);
    bench::settle();
    const auto elapsed = Clocked::now() - start;
    wall += std::chrono::duration<double, std::milli>(elapsed).count();
    state.SetIterationTime(std::chrono::duration<double>(elapsed - polled).count());
  }
  state.counters["wall_ms"] = wall / static_cast<double>(state.iterations());
  state.counters["loadavg"] = bench::loadAverage();
  b.app->stack().pop();
  bench::settle();
}
BENCHMARK(BM_EditorBodyKeystroke)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  return pelmora::bench::runGuiBenchmarks(argc, argv, [] {
    pelmora::systemPoll = g_main_context_get_poll_func(nullptr);
    g_main_context_set_poll_func(nullptr, pelmora::timedPoll);
    pelmora::bench::loadBrandImages();
  });
}
