// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a backup at the size limit through the settings screen of a real window: the time
// from confirming "Import" to the notice, and the longest time the main loop went without running
// a 1 ms GLib timeout meanwhile (parsing, the safety backup, merging and writing on workers, and
// on the loop the notifications and the redraws of the window). The backup holds 20,000 entry
// revisions and 47 attachments of 384 KiB, 32 MiB in all; the file is read (on a worker) before
// the confirmation. With home:1 the real home screen lies below (it lists the 10,000 imported
// entries once it is shown again); with home:0 a plain screen does. Target: the loop is never
// blocked longer than one frame (16 ms). "loadavg" is the one-minute load average at the end.
#include <benchmark/benchmark.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/models/json.h"
#include "app/screens/app_screen_factory.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "bench/gui_bench_support.h"
#include "bench/home_bench_data.h"
#include "bench/revision_chain_document.h"
#include "toolkit/clock.h"
#include "toolkit/platform_services.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using bench::Clocked;

constexpr int kRevisions = 20000;
constexpr int kBlobs = 47;
constexpr std::size_t kBlobBytes = 393'216;

// A notebook document of entries with two revisions each, the first entries with a photo.
std::string backupDocument() {
  return bench::revisionChainDocument(
      kRevisions, kBlobs, kBlobBytes, 7,
      [](int i, const std::string& entryId, const std::string& modified) {
        return ValueMap{{"id", entryId},
                        {"section", i % 3 == 0 ? "task" : "note"},
                        {"title", "Entry " + std::to_string(i / 2)},
                        {"body", "Some words about the day, and a second line.\nA third one."},
                        {"done", false},
                        {"tags", ValueList{"home"}},
                        {"createdUtc", "2024-05-01T07:08:09.123Z"},
                        {"modifiedUtc", modified}};
      });
}

// The desktop's services, answering the import dialog with the prepared file.
struct Platform {
  struct Clipboard final : TextClipboard {
    Task<std::optional<std::string>> text() override { co_return std::nullopt; }
    void setText(std::string) override {}
  };
  struct Urls final : UrlOpener {
    Task<void> open(std::string) override { co_return; }
  };
  struct Files final : FileDialogs {
    std::filesystem::path file;
    Task<std::optional<std::filesystem::path>> chooseDirectory(std::string) override {
      co_return std::nullopt;
    }
    Task<std::optional<std::vector<std::filesystem::path>>> openFiles(std::string,
                                                                      std::vector<FileTypeFilter>,
                                                                      bool) override {
      std::optional<std::vector<std::filesystem::path>> chosen{{file}};
      co_return chosen;
    }
    Task<std::optional<std::filesystem::path>> saveBytes(std::string, std::string, Bytes,
                                                         std::vector<FileTypeFilter>) override {
      co_return std::nullopt;
    }
  };
  struct Dates final : DatePicker {
    Task<std::optional<std::chrono::year_month_day>> pickDate(
        std::chrono::year_month_day, std::chrono::year_month_day,
        std::chrono::year_month_day) override {
      co_return std::nullopt;
    }
  };
  struct Licenses final : LicensePage {
    Task<void> show(LicensePageTexts) override { co_return; }
  };
  Clipboard clipboard;
  Urls urls;
  Files files;
  Dates dates;
  Licenses licenses;
  PlatformServices services{clipboard, urls, files, dates, licenses};
};

Gtk::Widget* findNamed(Gtk::Widget& widget, const std::string& name) {
  if (widget.get_name() == name) return &widget;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = findNamed(*child, name)) return found;
    }
  }
  return nullptr;
}

Gtk::Window* findWindow(const std::string& name) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    if (window->get_name() == name && window->get_visible()) return window;
  }
  return nullptr;
}

void iterateUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// With range(0) 1 the window's first screen is the real home screen, which lists the imported
// entries when the notebook changes; with 0 a plain label, which leaves the settings alone.
void BM_SettingsImportAtTheLimit(benchmark::State& state) {
  static const std::string document = backupDocument();
  char pattern[] = "/tmp/pelmora-bench-settings-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  Platform platform;
  platform.files.file = folder / "pelmora-backup.json";
  std::ofstream(platform.files.file, std::ios::binary) << document;
  double longest = 0;
  int run = 0;
  for (auto _ : state) {
    auto controller = std::make_unique<NotesController>(
        FileLocalStore(folder / ("profile-" + std::to_string(run++))), Clock::system());
    blockOn(controller->initialize());
    PelmoraAppOptions options = bench::appOptions(*controller);
    options.editorScreens = std::make_shared<AppScreenFactory>();
    options.platform = &platform.services;
    options.mainWindow = true;
    if (state.range(0) == 0) {
      options.home = [](PelmoraApp&) -> Gtk::Widget* {
        auto* home = Gtk::make_managed<Gtk::Button>("home");
        home->set_name("settings");
        home->signal_clicked().connect([home] {
          PelmoraApp* app = PelmoraApp::of(*home);
          app->editors().openSettings(app->controller(), nullptr);
        });
        return home;
      };
    }
    auto window = std::make_unique<Gtk::Window>();
    auto* app = Gtk::make_managed<PelmoraApp>(std::move(options));
    window->set_default_size(1280, 800);
    window->add(*app);
    window->show_all();
    dynamic_cast<Gtk::Button*>(findNamed(*app, "settings"))->clicked();
    iterateUntil(
        [&] { return !app->stack().get_transition_running() && app->stack().depth() == 2; });
    dynamic_cast<Gtk::Button*>(findNamed(*app, "import-backup"))->clicked();
    Gtk::Window* dialog = nullptr;
    iterateUntil([&] { return (dialog = findWindow("import-file-dialog")) != nullptr; });
    auto* confirm = dynamic_cast<Gtk::Button*>(findNamed(*dialog, "import-file-confirm"));

    bench::GapRecorder monitor;
    const auto start = Clocked::now();
    confirm->clicked();
    iterateUntil([&] { return !app->messages().text().empty(); });
    const auto end = Clocked::now();
    // A few frames more: the redraw of the new notebook belongs to the import.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    monitor.stop();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    longest = std::max(longest, monitor.longestMs());
    if (controller->notebook().revisionCount() != static_cast<std::size_t>(kRevisions)) {
      state.SkipWithError("the import did not arrive");
    }
    window.reset();
    controller.reset();
  }
  std::filesystem::remove_all(folder);
  state.counters["longest_gap_ms"] = longest;
  state.counters["backup_MiB"] = static_cast<double>(document.size()) / (1 << 20);
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_SettingsImportAtTheLimit)
    ->ArgName("home")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  return pelmora::bench::runGuiBenchmarks(argc, argv, pelmora::bench::loadBrandImages);
}
