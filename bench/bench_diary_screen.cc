// SPDX-License-Identifier: GPL-3.0-or-later
// Unlocking a 16 MiB diary through the entry screen of a real window, against the diary engine's
// own open of the same envelope measured in the same run. The screen's time runs from pressing
// "Unlock" to the window's first drawing of the unlocked editor (its photos are decoded on
// workers and drawn as they arrive);
// the engine's from calling DiaryCrypto::open to its answer on the main loop. Both derive the
// key (600,000 PBKDF2 rounds), so the ratio says what the screen adds. The diary holds four
// photos of about 3 MiB (random pixels, PNG) between paragraphs of text and a recording attached
// as a file that fills its plaintext up to just under the 16 MiB limit. "longest_gap_ms" is the
// longest time the main loop went without running a 1 ms GLib timeout while the screen unlocked.
// Targets: ratio at most 1.2, gap at most 16 ms (one frame). "loadavg" is the one-minute load
// average at the end.
#include <benchmark/benchmark.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/screens/app_screen_factory.h"
#include "app/screens/diary/diary_screen.h"
#include "app/screens/editor/editor_screen.h"
#include "app/screens/pelmora_app.h"
#include "app/services/diary_crypto.h"
#include "app/services/notes_controller.h"
#include "app/widgets/brand_images.h"
#include "bench/home_bench_data.h"
#include "tests/services/test_pictures.h"
#include "toolkit/clock.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using Clocked = std::chrono::steady_clock;

const std::string kPassword = "benchmark password 1234";
constexpr int kPhotos = 4;
constexpr int kPhotoSide = 960;

// The diary's data and blobs: three photos between paragraphs, filled up with text to just under
// the plaintext limit.
std::pair<ValueMap, ValueMap> bigDiary() {
  ValueMap blobs;
  ValueList blocks;
  ValueList attachments;
  std::string paragraph;
  for (int i = 0; i < 40; ++i) paragraph += "Ein ruhiger Tag am See, mit Regen am Nachmittag. ";
  std::string body;
  for (int i = 0; i < kPhotos; ++i) {
    const Bytes photo = testing::noisyPicture("png", kPhotoSide + i, kPhotoSide);
    const std::string hash = sha256Hex(photo);
    blobs.set(hash, base64Encode(photo));
    attachments.push_back(ValueMap{{"hash", hash},
                                   {"name", "photo-" + std::to_string(i) + ".png"},
                                   {"mime", "image/png"},
                                   {"size", static_cast<std::int64_t>(photo.size())}});
    blocks.push_back(ValueMap{{"type", "text"}, {"text", paragraph}});
    blocks.push_back(ValueMap{{"type", "image"}, {"hash", hash}});
    body += paragraph;
  }
  ValueMap data{{"section", "diary"},
                {"title", "Sommer am See"},
                {"body", body},
                {"tags", ValueList{"urlaub"}},
                {"done", false},
                {"bodyBlocks", blocks},
                {"attachments", attachments}};
  // Fill up with a recording attached as a file: the plaintext ends a few KiB under 16 MiB.
  const auto size = [&] {
    return canonical(Value(ValueMap{{"data", data}, {"blobs", blobs}})).size();
  };
  const std::size_t limit = DiaryCrypto::maxPlaintextBytes - 64 * 1024;
  const std::size_t now = size() + 256;
  if (now > limit) throw std::runtime_error("the photos alone are too large");
  Bytes recording((limit - now) / 4 * 3);
  std::uint64_t seed = 88172645463325252ull;
  for (auto& b : recording) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    b = static_cast<std::uint8_t>(seed);
  }
  const std::string hash = sha256Hex(recording);
  blobs.set(hash, base64Encode(recording));
  attachments.push_back(ValueMap{{"hash", hash},
                                 {"name", "am-see.m4a"},
                                 {"mime", "audio/mp4"},
                                 {"size", static_cast<std::int64_t>(recording.size())}});
  data.set("attachments", attachments);
  return {std::move(data), std::move(blobs)};
}

Gtk::Widget* findNamed(Gtk::Widget& widget, const std::string& name) {
  if (widget.get_name() == name) return &widget;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = findNamed(*child, name)) return found;
    }
  }
  return nullptr;
}

void iterateUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Runs what the loop has to do now, without waiting for more.
void drain() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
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

double millisecondsSince(Clocked::time_point start) {
  return std::chrono::duration<double, std::milli>(Clocked::now() - start).count();
}

void BM_UnlockThroughTheScreen(benchmark::State& state) {
  char pattern[] = "/tmp/pelmora-bench-diary-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  auto controller =
      std::make_unique<NotesController>(FileLocalStore(folder / "profile"), Clock::system());
  controller->setAutomaticSync(false);
  blockOn(controller->initialize());

  // The stored diary, sealed by the engine.
  const std::string entryId = newEntryId();
  auto [data, blobs] = bigDiary();
  DiarySession session = blockOn(DiaryCrypto::create(kPassword, entryId));
  const ValueMap envelope = blockOn(DiaryCrypto::seal(session.copy(), data, blobs));
  session.destroy();
  SaveItemRequest request;
  request.section = "diary";
  request.journal = ValueMap{{"protectedDiary", envelope}};
  if (!blockOn(controller->saveItem(std::move(request)))) {
    state.SkipWithError("the diary was not stored");
    return;
  }
  const std::size_t sealedBytes = envelope.find("ciphertext")->asString().size() * 3 / 4;

  PelmoraAppOptions options;
  options.controller = controller.get();
  options.assetsDir = PELMORA_BUNDLE_DIR "/data/assets";
  options.editorScreens = std::make_shared<AppScreenFactory>();
  options.mainWindow = true;
  auto window = std::make_unique<Gtk::Window>();
  auto* app = Gtk::make_managed<PelmoraApp>(std::move(options));
  window->set_default_size(1280, 800);
  window->add(*app);
  window->show_all();
  drain();

  double engineTotal = 0;
  double screenTotal = 0;
  double longest = 0;
  int runs = 0;
  for (auto _ : state) {
    // The engine alone, on the same envelope.
    const auto engineStart = Clocked::now();
    OpenDiary opened = blockOn(DiaryCrypto::open(kPassword, Value(envelope)));
    const double engine = millisecondsSince(engineStart);
    opened.session.destroy();

    controller->diaryUnlocks().clear();
    blockOn(app->editors().open(*controller, controller->diaryRevision(), false, "diary"));
    auto* screen = dynamic_cast<DiaryScreen*>(app->stack().top());
    iterateUntil([&] { return !app->stack().get_transition_running(); });
    drain();
    auto* password = dynamic_cast<Gtk::Entry*>(findNamed(*screen, "diary-password"));
    auto* unlock = dynamic_cast<Gtk::Button*>(findNamed(*screen, "diary-unlock"));
    if (!screen || !password || !unlock) {
      state.SkipWithError("no lock view");
      break;
    }
    password->set_text(kPassword);

    GapMonitor monitor;
    monitor.start();
    const auto start = Clocked::now();
    unlock->clicked();
    iterateUntil([&] {
      return screen->view() == DiaryScreen::View::Unlocked && screen->editor() &&
             screen->editor()->get_mapped();
    });
    // Until the window has drawn the unlocked editor.
    bool painted = false;
    GdkFrameClock* frames = gdk_window_get_frame_clock(window->get_window()->gobj());
    const gulong paint = g_signal_connect(
        frames, "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
        &painted);
    iterateUntil([&] { return painted; });
    g_signal_handler_disconnect(frames, paint);
    const double through = millisecondsSince(start);
    monitor.stop();

    state.SetIterationTime(through / 1000);
    engineTotal += engine;
    screenTotal += through;
    longest = std::max(longest, monitor.longest);
    ++runs;
    app->stack().pop();
    drain();
  }
  window.reset();
  controller.reset();
  std::filesystem::remove_all(folder);
  if (runs == 0) return;
  state.counters["engine_open_ms"] = engineTotal / runs;
  state.counters["screen_unlock_ms"] = screenTotal / runs;
  state.counters["ratio"] = screenTotal / engineTotal;
  state.counters["longest_gap_ms"] = longest;
  state.counters["sealed_MiB"] = static_cast<double>(sealedBytes) / (1 << 20);
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_UnlockThroughTheScreen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
