// SPDX-License-Identifier: GPL-3.0-or-later
// NotesController::saveItem on notebooks of 100, 10,000 and 50,000 revisions, writing to a real
// workspace file. Reports how long the main loop was blocked at most per save (the longest single
// stretch of work on the loop: the synchronous start of the save or one dispatch), as wall time
// ("blocked_ms") and as the main thread's CPU time ("blocked_cpu_ms", which a busy machine does
// not inflate), and the whole latency of a save (the iteration time). Above notebookJob's size
// limits the copy, the change and the encoding run on a worker, and the replaced notebook is freed
// on one, so the blocked time must stay far below a 16 ms frame. "loadavg" is the machine's
// one-minute load average at the end: wall figures on a loaded machine include waiting for a core.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/services/notes_controller.h"
#include "app/services/workspace_file.h"
#include "toolkit/clock.h"

namespace pelmora {
namespace {

using Seconds = std::chrono::duration<double>;

// The CPU time of the calling thread: on a shared machine the wall time of a stretch of work
// also counts the time other processes held the core, the CPU time only this thread's work.
Seconds threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return Seconds(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9);
}

struct Blocked {
  Seconds wall{0};
  Seconds cpu{0};
  void add(Seconds wallSpent, Seconds cpuSpent) {
    wall = std::max(wall, wallSpent);
    cpu = std::max(cpu, cpuSpent);
  }
};

// A notebook document with `count` entries of one revision each, about 600 bytes per record.
std::string notebookText(int count) {
  ValueList revisions;
  revisions.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string id = newEntryId();
    ValueMap data{{"id", id},
                  {"section", i % 3 == 0 ? "task" : "note"},
                  {"title", "Entry " + std::to_string(i)},
                  {"body",
                   "A body of realistic length, with a second sentence to fill it up a "
                   "little more. " +
                       std::to_string(i)},
                  {"tags", ValueList{"home", "work"}},
                  {"done", false},
                  {"createdUtc", "2025-05-06T07:08:09.123Z"},
                  {"modifiedUtc", "2025-05-06T07:08:09.123Z"}};
    revisions.push_back(ValueMap{{"revision", newUuid()},
                                 {"key", "item:" + id},
                                 {"parents", ValueList{}},
                                 {"modifiedUtc", "2025-05-06T07:08:09.123Z"},
                                 {"data", std::move(data)}});
  }
  ValueMap document{
      {"format", "app.tarvo.pelmora"}, {"version", 2}, {"revisions", std::move(revisions)}};
  return canonical(Value(std::move(document)));
}

// Runs the default main context until `done`, timing every dispatch but not the waiting.
void pumpUntil(const bool& done, Blocked& blocked) {
  GMainContext* context = g_main_context_default();
  g_main_context_acquire(context);
  GPollFD fds[64];
  while (!done) {
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint timeout = -1;
    const gint count = g_main_context_query(context, priority, &timeout, fds, 64);
    g_poll(fds, static_cast<guint>(count), timeout);
    if (g_main_context_check(context, priority, fds, count)) {
      const auto start = std::chrono::steady_clock::now();
      const Seconds cpuStart = threadCpuTime();
      g_main_context_dispatch(context);
      blocked.add(std::chrono::steady_clock::now() - start, threadCpuTime() - cpuStart);
    }
  }
  g_main_context_release(context);
}

void BM_SaveItem(benchmark::State& state) {
  const int revisions = static_cast<int>(state.range(0));
  const auto folder =
      std::filesystem::temp_directory_path() / ("pelmora-bench-save-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "pelmora");
  {
    WorkspaceFile file;
    file.notebook = std::make_shared<const Notebook>(Notebook::decode(notebookText(revisions)));
    std::ofstream(folder / "pelmora" / "workspace.json", std::ios::binary) << file.encode();
  }
  NotesController controller(FileLocalStore(folder / "pelmora"), Clock::system());
  if (!blockOn(controller.initialize())) {
    state.SkipWithError("the workspace did not load");
    return;
  }

  Blocked blocked;
  int saves = 0;
  for (auto _ : state) {
    SaveItemRequest request;
    request.section = "note";
    request.title = "Saved " + std::to_string(saves++);
    request.body = "Body";
    bool done = false;
    bool ok = false;
    auto save = [&]() -> Task<void> {
      ok = co_await controller.saveItem(request);
      done = true;
    };
    const auto start = std::chrono::steady_clock::now();
    const Seconds cpuStart = threadCpuTime();
    detach(save());  // runs on the loop's thread up to its first wait
    blocked.add(std::chrono::steady_clock::now() - start, threadCpuTime() - cpuStart);
    pumpUntil(done, blocked);
    state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError(controller.error().value_or("save refused").c_str());
      break;
    }
  }
  state.counters["blocked_ms"] = blocked.wall.count() * 1000;
  state.counters["blocked_cpu_ms"] = blocked.cpu.count() * 1000;
  state.counters["revisions"] = static_cast<double>(controller.notebook().revisionCount());
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1) state.counters["loadavg"] = load[0];
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_SaveItem)
    ->Arg(100)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
}  // namespace pelmora

BENCHMARK_MAIN();
