// SPDX-License-Identifier: GPL-3.0-or-later
// The shopping list screen under a virtual display. Typing: one keystroke into the item field and
// into the search of "Previous items" with suggestions drawn from 10,000 earlier items: the time
// the main loop is busy until the next frame is drawn (handlers, layout, drawing; not the wait
// for the display's frame clock); target 16 ms. Ticking: one item of a list of 500 is checked and
// saved while the main loop runs; the figure is the longest single turn of the loop (the screen's
// handler, the save's inline steps, the rebuild), target 16 ms, with the whole save beside it.
// "loadavg" is the one-minute load average at the end.
#include <benchmark/benchmark.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/models/ids.h"
#include "app/navigation/editor_navigation.h"
#include "app/screens/app_screen_factory.h"
#include "app/screens/lists/article_picker.h"
#include "app/screens/lists/shopping_items_editor.h"
#include "app/screens/lists/shopping_list_screen.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "bench/gui_bench_support.h"
#include "bench/home_bench_data.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using bench::Clocked;

ValueList items(int count, const std::string& prefix) {
  ValueList out;
  for (int i = 0; i < count; ++i) {
    out.push_back(ValueMap{
        {"id", newUuid()}, {"text", prefix + " item " + std::to_string(i)}, {"checked", false}});
  }
  return out;
}

// A workspace with 100 earlier lists of 100 items each and the list to shop with.
struct Workspace : bench::ScratchNotebook {
  explicit Workspace(int listItems) : ScratchNotebook("lists") {
    for (int list = 0; list < 100; ++list) {
      SaveItemRequest request;
      request.section = "shopping";
      request.title = "Earlier " + std::to_string(list);
      request.shoppingItems = items(100, "list " + std::to_string(list));
      blockOn(controller->saveItem(std::move(request)));
    }
    SaveItemRequest request;
    request.section = "shopping";
    request.title = "Today";
    request.shoppingItems = items(listItems, "today");
    blockOn(controller->saveItem(std::move(request)));
    for (const RevisionPtr& revision : controller->notebook().items()) {
      if (revision->data().get("title")->asString() == "Today") list = revision;
    }
  }
  RevisionPtr list;
};

// Runs the main loop until `frames` passes `after`, and gives the time it was busy: the turns
// that dispatched something, not the wait for the display's next frame.
double busyUntilFrame(const int& frames, int after) {
  double busy = 0;
  while (frames <= after) {
    const auto start = Clocked::now();
    if (g_main_context_iteration(nullptr, FALSE)) {
      busy += std::chrono::duration<double>(Clocked::now() - start).count();
    } else {
      g_usleep(50);
    }
  }
  return busy;
}

// One window with the shopping list screen open.
struct Shown : bench::CountedWindow {
  explicit Shown(Workspace& workspace)
      : CountedWindow(900, 800), controller(*workspace.controller) {
    PelmoraAppOptions options = bench::appOptions(controller);
    options.editors = navigation;
    app = Gtk::make_managed<PelmoraApp>(std::move(options));
    show(*app);
    blockOn(navigation->open(controller, workspace.list, false, std::string()));
    while (!dynamic_cast<ShoppingListScreen*>(app->stack().top()) ||
           app->stack().get_transition_running()) {
      g_main_context_iteration(nullptr, TRUE);
    }
    bench::settle();
  }
  ShoppingListScreen& screen() { return *dynamic_cast<ShoppingListScreen*>(app->stack().top()); }

  NotesController& controller;
  std::shared_ptr<EditorNavigation> navigation =
      std::make_shared<EditorNavigation>(std::make_shared<AppScreenFactory>());
  PelmoraApp* app = nullptr;
};

Workspace& workspace(int listItems) {
  static std::map<int, std::unique_ptr<Workspace>> workspaces;
  auto& slot = workspaces[listItems];
  if (!slot) slot = std::make_unique<Workspace>(listItems);
  return *slot;
}

const std::string kWord = "list 42 item 7";

std::string keystroke(std::size_t& step) {
  const std::size_t length = step <= kWord.size() ? step : 2 * kWord.size() - step;
  step = (step + 1) % (2 * kWord.size());
  return kWord.substr(0, length);
}

void BM_ShoppingFieldKeystroke(benchmark::State& state) {
  Shown shown(workspace(20));
  Gtk::Entry& field = shown.screen().itemsEditor()->addField();
  std::size_t step = 0;
  for (auto _ : state) {
    const std::string text = keystroke(step);
    const int frames = shown.frames;
    const auto start = Clocked::now();
    field.set_text(text);
    shown.window.queue_draw();
    const double handler = std::chrono::duration<double>(Clocked::now() - start).count();
    state.SetIterationTime(handler + busyUntilFrame(shown.frames, frames));
  }
  state.counters["suggestions"] =
      static_cast<double>(shown.controller.notebook().shoppingSuggestions().size());
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_ShoppingFieldKeystroke)
    ->UseManualTime()
    ->Iterations(56)
    ->Unit(benchmark::kMillisecond);

void BM_PreviousItemsKeystroke(benchmark::State& state) {
  Shown shown(workspace(20));
  ArticlePicker picker(shown.app->language(), shown.controller.notebook().shoppingSuggestions(),
                       shown.screen().itemsEditor()->items(), std::string());
  int frames = 0;
  picker.signal_draw().connect(
      [&frames](const Cairo::RefPtr<Cairo::Context>&) {
        ++frames;
        return false;
      },
      true);
  picker.set_default_size(520, 400);
  picker.show_all();
  while (frames == 0) g_main_context_iteration(nullptr, TRUE);
  bench::settle();
  std::size_t step = 0;
  for (auto _ : state) {
    const std::string text = keystroke(step);
    const int before = frames;
    const auto start = Clocked::now();
    picker.search().set_text(text);
    picker.queue_draw();
    const double handler = std::chrono::duration<double>(Clocked::now() - start).count();
    state.SetIterationTime(handler + busyUntilFrame(frames, before));
  }
  state.counters["candidates"] = static_cast<double>(
      ArticlePicker::candidates(shown.controller.notebook().shoppingSuggestions(), {}).size());
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_PreviousItemsKeystroke)
    ->UseManualTime()
    ->Iterations(56)
    ->Unit(benchmark::kMillisecond);

// The longest turn of the main loop while one tick is saved: the click itself, then every
// dispatch until the screen and the controller are idle again.
void BM_TickOn500Items(benchmark::State& state) {
  Shown shown(workspace(500));
  ShoppingItemsEditor& editor = *shown.screen().itemsEditor();
  double longest = 0;
  double longestClick = 0;
  double longestFrame = 0;
  int slowTurns = 0;
  double total = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::vector<std::string> ids = editor.visibleIds();
    const std::string id = ids[next++ % ids.size()];
    auto* check = dynamic_cast<Gtk::CheckButton*>([&]() -> Gtk::Widget* {
      std::function<Gtk::Widget*(Gtk::Widget&)> find = [&](Gtk::Widget& w) -> Gtk::Widget* {
        if (w.get_name() == "shopping-check-" + id) return &w;
        if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
          for (Gtk::Widget* child : c->get_children()) {
            if (Gtk::Widget* found = find(*child)) return found;
          }
        }
        return nullptr;
      };
      return find(editor);
    }());
    double worst = 0;
    const auto start = Clocked::now();
    auto turn = Clocked::now();
    check->clicked();
    worst = std::chrono::duration<double>(Clocked::now() - turn).count();
    longestClick = std::max(longestClick, worst);
    while (shown.controller.busy() || shown.screen().saving() || editor.busy()) {
      turn = Clocked::now();
      if (!g_main_context_iteration(nullptr, FALSE)) {
        g_usleep(100);
        continue;
      }
      const double took = std::chrono::duration<double>(Clocked::now() - turn).count();
      worst = std::max(worst, took);
      if (took > 0.016) ++slowTurns;
    }
    // The frame that shows the change, turn by turn.
    for (;;) {
      turn = Clocked::now();
      if (!g_main_context_iteration(nullptr, FALSE)) break;
      const double frame = std::chrono::duration<double>(Clocked::now() - turn).count();
      longestFrame = std::max(longestFrame, frame);
      worst = std::max(worst, frame);
    }
    const double whole = std::chrono::duration<double>(Clocked::now() - start).count();
    state.SetIterationTime(worst);
    longest = std::max(longest, worst);
    total += whole;
  }
  state.counters["longestTurnMs"] = longest * 1000;
  state.counters["longestClickMs"] = longestClick * 1000;
  state.counters["longestFrameMs"] = longestFrame * 1000;
  state.counters["slowTurns"] = slowTurns;
  state.counters["saveMs"] = total * 1000 / static_cast<double>(state.iterations());
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_TickOn500Items)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  return pelmora::bench::runGuiBenchmarks(argc, argv, pelmora::bench::loadBrandImages);
}
