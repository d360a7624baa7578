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
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/screens/pelmora_app.h"
#include "app/screens/pending_screen_factory.h"
#include "app/services/notes_controller.h"
#include "app/widgets/brand_images.h"
#include "bench/home_bench_data.h"
#include "toolkit/clock.h"
#include "toolkit/platform_services.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using Clocked = std::chrono::steady_clock;

constexpr int kRevisions = 20000;
constexpr int kBlobs = 47;
constexpr std::size_t kBlobBytes = 393'216;

std::string uuidFor(std::mt19937_64& random) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%08llx-%04llx-4%03llx-a%03llx-%012llx",
                static_cast<unsigned long long>(random() & 0xffffffff),
                static_cast<unsigned long long>(random() & 0xffff),
                static_cast<unsigned long long>(random() & 0xfff),
                static_cast<unsigned long long>(random() & 0xfff),
                static_cast<unsigned long long>(random() & 0xffffffffffff));
  return buffer;
}

// A notebook document of entries with two revisions each, the first entries with a photo.
std::string backupDocument() {
  std::mt19937_64 random(7);
  ValueMap blobMap;
  std::vector<ValueMap> refs;
  for (int i = 0; i < kBlobs; ++i) {
    Bytes bytes(kBlobBytes);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::string hash = sha256Hex(bytes);
    blobMap.set(hash, base64Encode(bytes));
    refs.push_back(ValueMap{{"hash", hash},
                            {"name", "photo-" + std::to_string(i) + ".jpg"},
                            {"mime", "image/jpeg"},
                            {"size", static_cast<std::int64_t>(kBlobBytes)}});
  }
  ValueList records;
  std::string previous;
  std::string entryId;
  for (int i = 0; i < kRevisions; ++i) {
    const bool first = i % 2 == 0;
    if (first) {
      char id[40];
      std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(random()),
                    static_cast<unsigned long long>(random()));
      entryId = id;
    }
    const std::string modified = "2024-05-" + std::to_string(10 + i % 18) + "T07:08:09.123Z";
    ValueMap data{{"id", entryId},
                  {"section", i % 3 == 0 ? "task" : "note"},
                  {"title", "Entry " + std::to_string(i / 2)},
                  {"body", "Some words about the day, and a second line.\nA third one."},
                  {"done", false},
                  {"tags", ValueList{"home"}},
                  {"createdUtc", "2024-05-01T07:08:09.123Z"},
                  {"modifiedUtc", modified}};
    if (i / 2 < kBlobs && !first) {
      data.set("attachments", ValueList{refs[static_cast<std::size_t>(i / 2)]});
    }
    const std::string id = uuidFor(random);
    ValueList parents;
    if (!first) parents.push_back(previous);
    records.push_back(ValueMap{{"revision", id},
                               {"key", "item:" + entryId},
                               {"parents", std::move(parents)},
                               {"modifiedUtc", modified},
                               {"data", std::move(data)}});
    previous = id;
  }
  ValueMap document{
      {"format", "app.tarvo.pelmora"}, {"version", 2}, {"revisions", std::move(records)}};
  document.set("attachmentBlobs", std::move(blobMap));
  return canonical(Value(std::move(document)));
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

// Records the longest time between two runs of a 1 ms timeout, from start() to stop().
struct GapMonitor {
  void start() {
    longest = 0;
    last = Clocked::now();
    source = g_timeout_add(1, &GapMonitor::tick, this);
  }
  void stop() {
    tick(this);
    g_source_remove(source);
  }
  static gboolean tick(gpointer self) {
    auto* monitor = static_cast<GapMonitor*>(self);
    const auto now = Clocked::now();
    monitor->longest = std::max(
        monitor->longest, std::chrono::duration<double, std::milli>(now - monitor->last).count());
    monitor->last = now;
    return G_SOURCE_CONTINUE;
  }
  guint source = 0;
  Clocked::time_point last;
  double longest = 0;
};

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
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.assetsDir = PELMORA_BUNDLE_DIR "/data/assets";
    options.editorScreens = std::make_shared<PendingScreenFactory>();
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

    GapMonitor monitor;
    monitor.start();
    const auto start = Clocked::now();
    confirm->clicked();
    iterateUntil([&] { return !app->messages().text().empty(); });
    const auto end = Clocked::now();
    // A few frames more: the redraw of the new notebook belongs to the import.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    monitor.stop();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    longest = std::max(longest, monitor.longest);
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
  pelmora::bench::ensureDisplay(argc, argv);
  Gtk::Main kit(argc, argv);
  blockOn(pelmora::BrandImages::load(PELMORA_BUNDLE_DIR "/data/assets"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
