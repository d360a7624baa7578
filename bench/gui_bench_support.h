// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks that draw real widgets share: a scratch notebook, a window that counts the
// frames it draws, the recorder of the longest main-loop stall and the program's main().
#pragma once

#include <glib.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"

namespace pelmora::bench {

using Clocked = std::chrono::steady_clock;

// Seconds from `start` until now.
double secondsSince(Clocked::time_point start);

// Runs the main loop until nothing is pending.
void settle();

// A notebook in a fresh folder under /tmp named after `name`, initialised; the folder is removed
// with it.
struct ScratchNotebook {
  explicit ScratchNotebook(const std::string& name);
  ~ScratchNotebook();
  ScratchNotebook(const ScratchNotebook&) = delete;
  ScratchNotebook& operator=(const ScratchNotebook&) = delete;

  std::filesystem::path folder;
  std::unique_ptr<NotesController> controller;
};

// The options of a PelmoraApp over `controller` with the bundle's assets.
PelmoraAppOptions appOptions(NotesController& controller);
// The same for the program's main window (with the home screen).
PelmoraAppOptions mainWindowOptions(NotesController& controller);

// A window of the given size that counts the frames it draws.
struct CountedWindow {
  explicit CountedWindow(int width = 1280, int height = 800);
  // Adds `child` and shows the window.
  void show(Gtk::Widget& child);
  // Runs the main loop until a frame after the `after`th has been drawn.
  void waitForFrame(int after);

  Gtk::Window window;
  int frames = 0;
};

// A CountedWindow showing a PelmoraApp made with `options`.
struct AppWindow : CountedWindow {
  explicit AppWindow(PelmoraAppOptions options, int width = 1280, int height = 800);

  PelmoraApp* app = nullptr;
};

// The longest gap between two calls of a 1 ms timeout on the main loop, in wall time and in the
// main thread's processor time (which leaves out the time a loaded machine gives to other
// work), from construction until stop() or destruction. With `settled`, the gaps that end while
// it returns true are also kept apart.
class GapRecorder {
 public:
  explicit GapRecorder(int priority = G_PRIORITY_DEFAULT, std::function<bool()> settled = {});
  ~GapRecorder();
  GapRecorder(const GapRecorder&) = delete;
  GapRecorder& operator=(const GapRecorder&) = delete;

  // Starts the current gap now, leaving out the time since the last call.
  void restart();
  // Counts the gap up to now and stops recording.
  void stop();

  double longestMs() const { return _longest; }
  double longestCpuMs() const { return _longestCpu; }
  double longestSettledMs() const { return _longestSettled; }

 private:
  static gboolean _tick(gpointer self);
  void _note();

  std::function<bool()> _settled;
  Clocked::time_point _last;
  double _lastCpu = 0;
  double _longest = 0;
  double _longestCpu = 0;
  double _longestSettled = 0;
  guint _source = 0;
};

// The main thread's processor time in seconds.
double threadSeconds();

// Loads the brand's pictures from the bundle, as the program does at start.
void loadBrandImages();

// The main() of a benchmark program that draws: a display (started when there is none), GTK,
// `prepare` once GTK is up, then the benchmarks.
int runGuiBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {});

}  // namespace pelmora::bench
