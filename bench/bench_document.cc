// SPDX-License-Identifier: GPL-3.0-or-later
// The rich document editor under a virtual display, with a document of 200 blocks of which 50
// are pictures (320 × 240 each):
//   BM_DocumentFirstFrame       building the editor to its first drawn frame (target 150 ms);
//   BM_DocumentKeystroke        one typed character, with the change reported as the editor
//                               screen receives it: the main loop's work for it (the edit and
//                               the layout and paint of the next frame; target 16 ms); "wall_ms"
//                               is the time to that frame, which includes waiting for the frame
//                               clock's next tick;
//   BM_DocumentLargePicture     pasting an 8 MiB picture through the real clipboard channel
//                               (arg 0) or inserting it from a file (arg 1): the iteration time
//                               is the longest the main loop was busy without a break meanwhile
//                               (its thread's processor time; target 16 ms), "worst_wall_ms"
//                               the same in wall time, which on a loaded machine includes time
//                               given to other processes; "total_ms" is the whole operation.
// "loadavg" is the one-minute load average at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/screens/document/document_editor.h"
#include "app/services/clipboard_exchange.h"
#include "bench/gui_bench_support.h"
#include "bench/home_bench_data.h"
#include "host/clipboard_channel.h"
#include "tests/services/test_pictures.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/gtk_text_clipboard.h"
#include "toolkit/method_channel.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using bench::Clocked;

struct Document {
  ValueList blocks;
  ValueMap blobs;
};

const Document& document() {
  static const Document made = [] {
    Document d;
    const std::string sentence =
        "Notes on the day, with a few longer sentences that wrap across the width of the field. ";
    for (int i = 0; i < 200; ++i) {
      if (i % 4 == 1) {
        const Bytes png = testing::encodedPicture("png", 320, 240, 0x102030u * (i + 1));
        const std::string hash = sha256Hex(png);
        d.blobs.set(hash, base64Encode(png));
        d.blocks.push_back(ValueMap{{"type", "image"}, {"hash", hash}});
      } else {
        ValueMap block{{"type", "text"}, {"text", sentence + sentence + "\n"}};
        if (i % 2 == 0) block.set("bold", true);  // attributes keep neighbours apart
        d.blocks.push_back(std::move(block));
      }
    }
    return d;
  }();
  return made;
}

// The host and application ends of the clipboard channel on the real X clipboard.
struct Clipboards {
  Clipboards()
      : ends(BinaryMessenger::createPair()),
        host(*ends.first),
        channel(*ends.second, kImageClipboardChannel),
        images(channel),
        documents(channel, [this](const std::string& t) { plain.setText(t); }) {}
  std::pair<std::unique_ptr<BinaryMessenger>, std::unique_ptr<BinaryMessenger>> ends;
  ClipboardChannel host;
  MethodChannel channel;
  ImageClipboard images;
  DocumentClipboard documents;
  GtkTextClipboard plain;
};

Clipboards& clipboards() {
  static Clipboards made;
  return made;
}

class OneFile final : public FileDialogs {
 public:
  std::filesystem::path path;
  Task<std::optional<std::filesystem::path>> chooseDirectory(std::string) override {
    co_return std::nullopt;
  }
  Task<std::optional<std::vector<std::filesystem::path>>> openFiles(std::string,
                                                                    std::vector<FileTypeFilter>,
                                                                    bool) override {
    std::optional<std::vector<std::filesystem::path>> files(std::vector{path});
    co_return files;
  }
  Task<std::optional<std::filesystem::path>> saveBytes(std::string, std::string, Bytes,
                                                       std::vector<FileTypeFilter>) override {
    co_return std::nullopt;
  }
};

// A window with one editor over the document; counts its frames. The editor screen keeps the
// reported blocks, as it does with every change.
struct Shown : bench::CountedWindow {
  explicit Shown(FileDialogs* files = nullptr) {
    DocumentEditorOptions options;
    options.blocks = document().blocks;
    options.blobs = document().blobs;
    options.inlineImages = true;
    options.imageClipboard = &clipboards().images;
    options.documentClipboard = &clipboards().documents;
    options.files = files;
    options.onChanged = [this](ValueList blocks) { reported = std::move(blocks); };
    options.onAttachment = [this](ValueMap, std::string base64) { attached = std::move(base64); };
    editor = std::make_unique<DocumentEditor>(WindowLanguage("en"), std::move(options));
    show(*editor);
  }
  ~Shown() { window.remove(); }
  void waitForPictures() {
    for (DocumentTile* tile : editor->tiles()) {
      while (!tile->decoded()) g_main_context_iteration(nullptr, TRUE);
    }
  }

  std::unique_ptr<DocumentEditor> editor;
  ValueList reported;
  std::string attached;
};

void BM_DocumentFirstFrame(benchmark::State& state) {
  document();
  for (auto _ : state) {
    const auto start = Clocked::now();
    auto shown = std::make_unique<Shown>();
    shown->waitForFrame(0);
    state.SetIterationTime(bench::secondsSince(start));
    state.PauseTiming();
    shown->waitForPictures();
    shown.reset();
    bench::settle();
    state.ResumeTiming();
  }
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_DocumentFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_DocumentKeystroke(benchmark::State& state) {
  Shown shown;
  shown.waitForFrame(0);
  shown.waitForPictures();
  bench::settle();
  auto buffer = shown.editor->field().get_buffer();
  // In the middle of the document, between pictures, where the field has scrolled to.
  buffer->place_cursor(buffer->get_iter_at_offset(buffer->get_char_count() / 2));
  shown.editor->field().grab_focus();
  shown.editor->field().scroll_to(buffer->get_insert());
  bench::settle();
  // The frame clock's phases from "before-paint" to "after-paint" are the frame's work.
  struct Phases {
    Clocked::time_point begun;
    double frame = 0;
  } phases;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(shown.window.gobj()));
  const gulong before =
      g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                         static_cast<Phases*>(p)->begun = Clocked::now();
                       }),
                       &phases);
  const gulong after = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
        auto* phase = static_cast<Phases*>(p);
        phase->frame += std::chrono::duration<double>(Clocked::now() - phase->begun).count();
      }),
      &phases);
  int typed = 0;
  double wall = 0;
  for (auto _ : state) {
    const int frames = shown.frames;
    phases.frame = 0;
    const auto start = Clocked::now();
    buffer->insert_interactive_at_cursor(++typed % 20 == 0 ? " " : "x");
    const double edit = std::chrono::duration<double>(Clocked::now() - start).count();
    shown.waitForFrame(frames);
    wall += std::chrono::duration<double>(Clocked::now() - start).count();
    state.SetIterationTime(edit + phases.frame);
  }
  g_signal_handler_disconnect(clock, before);
  g_signal_handler_disconnect(clock, after);
  state.counters["wall_ms"] = wall * 1000 / static_cast<double>(state.iterations());
  state.counters["blocks"] = static_cast<double>(shown.reported.size());
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_DocumentKeystroke)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// An 8 MiB PNG of noise, on the clipboard and in a file.
const Bytes& largePicture() {
  static const Bytes png = testing::paddedPng(testing::noisyPicture("png", 1600, 1600), 8'388'608);
  return png;
}

void BM_DocumentLargePicture(benchmark::State& state) {
  const bool fromFile = state.range(0) == 1;
  const Bytes& png = largePicture();
  char pattern[] = "/tmp/pelmora-bench-document-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  OneFile files;
  files.path = folder / "large.png";
  std::ofstream(files.path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  double worst = 0;
  double worstCpu = 0;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto shown = std::make_unique<Shown>(&files);
    shown->waitForFrame(0);
    shown->waitForPictures();
    // Pasting happens with the keyboard in the field.
    shown->editor->field().grab_focus();
    if (!fromFile) {
      // The clipboard holds the picture, served by this process as another program would.
      GBytes* bytes = g_bytes_new(png.data(), png.size());
      static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("image/png"), 0, 0}};
      gtk_clipboard_set_with_data(
          gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), kTargets, 1,
          [](GtkClipboard*, GtkSelectionData* data, guint, gpointer owner) {
            gsize size = 0;
            const auto* d =
                static_cast<const guchar*>(g_bytes_get_data(static_cast<GBytes*>(owner), &size));
            gtk_selection_data_set(data, gdk_atom_intern_static_string("image/png"), 8, d,
                                   static_cast<gint>(size));
          },
          [](GtkClipboard*, gpointer owner) { g_bytes_unref(static_cast<GBytes*>(owner)); }, bytes);
    }
    bench::settle();
    state.ResumeTiming();
    // A heartbeat every millisecond measures how long the loop was held between two beats.
    // The main thread's own processor time between two beats leaves out the time the machine
    // gave to other work, which a loaded machine adds to the wall time.
    double longest = 0;
    double longestCpu = 0;
    const auto start = Clocked::now();
    double elapsed = 0;
    {
      bench::GapRecorder beat;
      detach(fromFile ? shown->editor->insertFromFile() : shown->editor->paste(false));
      beat.restart();
      while (shown->editor->busy() || shown->editor->tiles().size() < 51 ||
             !shown->editor->tiles().back()->decoded()) {
        g_main_context_iteration(nullptr, TRUE);
      }
      elapsed = bench::secondsSince(start);
      longest = beat.longestMs() / 1000;
      longestCpu = beat.longestCpuMs() / 1000;
    }
    state.SetIterationTime(longestCpu);
    worst = std::max(worst, longest);
    worstCpu = std::max(worstCpu, longestCpu);
    total += elapsed;
    state.PauseTiming();
    if (shown->attached.size() < 11'000'000) state.SkipWithError("the picture did not arrive");
    shown.reset();
    bench::settle();
    state.ResumeTiming();
  }
  state.counters["worst_wall_ms"] = worst * 1000;
  state.counters["worst_cpu_ms"] = worstCpu * 1000;
  state.counters["total_ms"] = total * 1000 / static_cast<double>(state.iterations());
  state.counters["loadavg"] = bench::loadAverage();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DocumentLargePicture)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  return pelmora::bench::runGuiBenchmarks(argc, argv);
}
