// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/gui_bench_support.h"

#include <benchmark/benchmark.h>
#include <gtkmm/main.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>

#include "app/widgets/brand_images.h"
#include "bench/home_bench_data.h"
#include "toolkit/clock.h"
#include "toolkit/task.h"

namespace pelmora::bench {

double secondsSince(Clocked::time_point start) {
  return std::chrono::duration<double>(Clocked::now() - start).count();
}

void settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

ScratchNotebook::ScratchNotebook(const std::string& name) {
  std::string pattern = "/tmp/pelmora-bench-" + name + "-XXXXXX";
  folder = mkdtemp(pattern.data());
  controller =
      std::make_unique<NotesController>(FileLocalStore(folder / "pelmora"), Clock::system());
  blockOn(controller->initialize());
}

ScratchNotebook::~ScratchNotebook() {
  controller.reset();
  std::filesystem::remove_all(folder);
}

PelmoraAppOptions appOptions(NotesController& controller) {
  PelmoraAppOptions options;
  options.controller = &controller;
  options.assetsDir = PELMORA_BUNDLE_DIR "/data/assets";
  return options;
}

PelmoraAppOptions mainWindowOptions(NotesController& controller) {
  PelmoraAppOptions options = appOptions(controller);
  options.mainWindow = true;
  return options;
}

CountedWindow::CountedWindow(int width, int height) {
  window.set_default_size(width, height);
  window.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        ++frames;
        return false;
      },
      true);
}

void CountedWindow::show(Gtk::Widget& child) {
  window.add(child);
  window.show_all();
}

void CountedWindow::waitForFrame(int after) {
  while (frames <= after) g_main_context_iteration(nullptr, TRUE);
}

AppWindow::AppWindow(PelmoraAppOptions options, int width, int height)
    : CountedWindow(width, height), app(Gtk::make_managed<PelmoraApp>(std::move(options))) {
  show(*app);
}

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

GapRecorder::GapRecorder(int priority, std::function<bool()> settled)
    : _settled(std::move(settled)) {
  restart();
  _source = g_timeout_add_full(priority, 1, &GapRecorder::_tick, this, nullptr);
}

GapRecorder::~GapRecorder() {
  if (_source != 0) g_source_remove(_source);
}

void GapRecorder::restart() {
  _last = Clocked::now();
  _lastCpu = threadSeconds();
}

void GapRecorder::stop() {
  _note();
  g_source_remove(_source);
  _source = 0;
}

gboolean GapRecorder::_tick(gpointer self) {
  static_cast<GapRecorder*>(self)->_note();
  return G_SOURCE_CONTINUE;
}

void GapRecorder::_note() {
  const Clocked::time_point now = Clocked::now();
  const double cpu = threadSeconds();
  const double gap = std::chrono::duration<double, std::milli>(now - _last).count();
  _longest = std::max(_longest, gap);
  _longestCpu = std::max(_longestCpu, (cpu - _lastCpu) * 1000);
  if (_settled && _settled()) _longestSettled = std::max(_longestSettled, gap);
  _last = now;
  _lastCpu = cpu;
}

void loadBrandImages() {
  blockOn(BrandImages::load(PELMORA_BUNDLE_DIR "/data/assets"));
}

int runGuiBenchmarks(int argc, char** argv, const std::function<void()>& prepare) {
  ensureDisplay(argc, argv);
  Gtk::Main kit(argc, argv);
  if (prepare) prepare();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace pelmora::bench
