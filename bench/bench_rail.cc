// SPDX-License-Identifier: GPL-3.0-or-later
// The edge bar's screen under a virtual display with 10,000 entries: the time from the request to
// expand the collapsed bar (the desktop state turns expanded and the bar's window grows to its
// expanded size) to the first drawn frame that shows the expanded bar with its cards, and the time
// from one search keystroke to the next drawn frame. Targets: 100 ms and 30 ms. "loadavg" is the
// one-minute load average at the end; wall figures on a loaded machine include waiting for a core.
#include <benchmark/benchmark.h>
#include <gtkmm/entry.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/desktop/desktop_controller.h"
#include "app/screens/pelmora_app.h"
#include "app/screens/rail/rail_screen.h"
#include "app/services/notes_controller.h"
#include "app/widgets/brand_images.h"
#include "bench/home_bench_data.h"
#include "toolkit/clock.h"
#include "toolkit/observer_list.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using Clocked = std::chrono::steady_clock;

// The desktop state the bar's screen reads; only "expanded" changes here.
class BenchDesktop : public DesktopController {
 public:
  bool enabled() const override { return true; }
  bool available() const override { return true; }
  bool expanded() const override { return _expanded; }
  std::string edge() const override { return "right"; }
  std::string monitor() const override { return {}; }
  std::vector<Monitor> monitors() const override { return {}; }
  std::optional<std::string> error() const override { return std::nullopt; }
  bool saving() const override { return false; }
  Task<void> configure(std::optional<bool>, std::optional<std::string>,
                       std::optional<std::string>) override {
    co_return;
  }
  Task<void> expand(bool expanded) override {
    setExpanded(expanded);
    co_return;
  }
  Task<void> showMain() override { co_return; }
  Task<void> hideMain() override { co_return; }
  Task<void> quit() override { co_return; }
  Subscription addListener(std::function<void()> listener) override {
    return _listeners.add(std::move(listener));
  }
  void setExpanded(bool expanded) {
    _expanded = expanded;
    _listeners.notify();
  }

 private:
  bool _expanded = false;
  ObserverList<> _listeners;
};

struct Workspace {
  explicit Workspace(int count) {
    char pattern[] = "/tmp/pelmora-bench-rail-XXXXXX";
    folder = mkdtemp(pattern);
    controller =
        std::make_unique<NotesController>(FileLocalStore(folder / "pelmora"), Clock::system());
    blockOn(controller->initialize());
    blockOn(controller->importText(bench::homeNotebookDocument(count)));
  }
  ~Workspace() {
    controller.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<NotesController> controller;
};

// The bar's window with its screen, collapsed at first; counts the frames it drew.
struct Bar {
  Bar(NotesController& controller, BenchDesktop& desktop) {
    PelmoraAppOptions options;
    options.controller = &controller;
    options.assetsDir = PELMORA_BUNDLE_DIR "/data/assets";
    options.home = [&](PelmoraApp& root) -> Gtk::Widget* {
      return Gtk::make_managed<RailScreen>(root, controller, desktop);
    };
    app = Gtk::make_managed<PelmoraApp>(std::move(options));
    window.set_default_size(56, 192);
    window.add(*app);
    window.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>&) {
          ++frames;
          return false;
        },
        true);
    window.show_all();
  }
  RailScreen& rail() { return *dynamic_cast<RailScreen*>(app->stack().root()); }
  bool expandedWithCards() {
    return rail().expandedLayout() && rail().list().cardAt(0) != nullptr &&
           rail().list().cardAt(0)->get_mapped();
  }
  // Waits for a frame drawn after `after` in which `ready` holds.
  void waitForFrame(int after, const std::function<bool()>& ready) {
    while (frames <= after || !ready()) {
      const int seen = frames;
      while (frames == seen) g_main_context_iteration(nullptr, TRUE);
    }
  }

  Gtk::Window window;
  PelmoraApp* app = nullptr;
  int frames = 0;
};

void settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

Workspace& workspace() {
  static Workspace w(10000);
  return w;
}

void BM_RailExpandFirstFrame(benchmark::State& state) {
  BenchDesktop desktop;
  Bar bar(*workspace().controller, desktop);
  bar.waitForFrame(0, [] { return true; });
  settle();
  for (auto _ : state) {
    const int frames = bar.frames;
    const auto start = Clocked::now();
    desktop.setExpanded(true);
    bar.window.resize(380, 720);
    bar.waitForFrame(frames, [&] { return bar.expandedWithCards(); });
    state.SetIterationTime(std::chrono::duration<double>(Clocked::now() - start).count());
    state.counters["cards"] = static_cast<double>(bar.rail().list().cardsCreated());
    desktop.setExpanded(false);
    bar.window.resize(56, 192);
    const int collapsing = bar.frames;
    bar.waitForFrame(collapsing, [&] { return !bar.rail().expandedLayout(); });
    settle();
  }
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_RailExpandFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_RailSearchKeystroke(benchmark::State& state) {
  BenchDesktop desktop;
  Bar bar(*workspace().controller, desktop);
  desktop.setExpanded(true);
  bar.window.resize(380, 720);
  bar.waitForFrame(0, [&] { return bar.expandedWithCards(); });
  settle();
  std::function<Gtk::Entry*(Gtk::Widget&)> find = [&](Gtk::Widget& widget) -> Gtk::Entry* {
    if (widget.get_name() == "rail-search") return dynamic_cast<Gtk::Entry*>(&widget);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (Gtk::Entry* found = find(*child)) return found;
      }
    }
    return nullptr;
  };
  Gtk::Entry* search = find(bar.rail());
  // Typing "entry 12", then taking it back, one character at a time.
  const std::string word = "entry 12";
  std::size_t step = 0;
  for (auto _ : state) {
    const std::size_t length = step <= word.size() ? step : 2 * word.size() - step;
    step = (step + 1) % (2 * word.size());
    const int frames = bar.frames;
    const auto start = Clocked::now();
    search->set_text(word.substr(0, length));
    bar.window.queue_draw();
    bar.waitForFrame(frames, [] { return true; });
    state.SetIterationTime(std::chrono::duration<double>(Clocked::now() - start).count());
  }
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_RailSearchKeystroke)->UseManualTime()->Iterations(48)->Unit(benchmark::kMillisecond);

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
