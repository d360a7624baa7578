// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's parts under a virtual display: how long the main loop stalls while an 8 MiB file
// is attached and while four 8 MiB photos are read (a 1 ms GLib timeout records the longest gap
// between its calls; the reading, hashing, encoding and test decoding run on workers), the time
// from one keystroke in a code editor of 20,000 lines to the next drawn frame, and the time from
// building such an editor to its first drawn frame. Targets: stalls of at most 16 ms, a
// keystroke within 16 ms, a first frame within 150 ms. "loadavg" is the one-minute load average
// at the end; wall figures on a loaded machine include waiting for a core.
#include <benchmark/benchmark.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/models/attachments.h"
#include "app/screens/editor/attachment_picker.h"
#include "app/screens/editor/code_editor.h"
#include "bench/gui_bench_support.h"
#include "bench/home_bench_data.h"
#include "tests/services/test_pictures.h"
#include "toolkit/platform_services.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using bench::Clocked;
using Paths = std::vector<std::filesystem::path>;

// The files attached and read, made once.
struct Files {
  Files() {
    char pattern[] = "/tmp/pelmora-bench-attach-XXXXXX";
    folder = mkdtemp(pattern);
    std::string bytes(kMaxAttachmentBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(folder / "attachment.bin", std::ios::binary) << bytes;
    // Noisy pictures that really take decoding, padded to exactly 8 MiB.
    const Bytes photo =
        testing::paddedPng(testing::noisyPicture("png", 1600, 1200), kMaxAttachmentBytes);
    for (int i = 0; i < 4; ++i) {
      const auto path = folder / ("photo" + std::to_string(i) + ".png");
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(photo.data()),
                 static_cast<std::streamsize>(photo.size()));
      photos.push_back(path);
    }
  }
  ~Files() { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
  Paths photos;
};

Files& files() {
  static Files made;
  return made;
}

FileChooser picking(Paths paths) {
  return [paths = std::move(paths)]() -> Task<Paths> {
    return [](Paths picked) -> Task<Paths> { co_return picked; }(paths);
  };
}

void runUntil(const bool& done) {
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

void BM_AttachEightMebibytes(benchmark::State& state) {
  files();
  Gtk::Window window;
  Gtk::Label editor("editor");
  window.add(editor);
  window.show_all();
  double worst = 0;
  for (auto _ : state) {
    bool done = false;
    std::size_t attached = 0;
    auto attach = [&]() -> Task<void> {
      LifetimeGuard guard;
      FileChooser chooser = picking({files().folder / "attachment.bin"});
      AddAttachment add = [&](ValueMap, std::string base64) { attached = base64.size(); };
      co_await pickAttachment(editor, guard.token(), std::move(chooser), std::move(add));
      done = true;
    };
    const auto start = Clocked::now();
    {
      bench::GapRecorder meter;
      detach(attach());
      runUntil(done);
      worst = std::max(worst, meter.longestMs());
    }
    state.SetIterationTime(bench::secondsSince(start));
    if (attached != kMaxAttachmentBase64) state.SkipWithError("nothing attached");
  }
  state.counters["stall_ms"] = worst;
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_AttachEightMebibytes)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ReadFourPhotos(benchmark::State& state) {
  files();
  double worst = 0;
  for (auto _ : state) {
    bool done = false;
    std::size_t read = 0;
    auto readPhotos = [&]() -> Task<void> {
      Paths paths = files().photos;
      std::vector<JournalImage> images = co_await readJournalImages(std::move(paths));
      read = images.size();
      done = true;
    };
    const auto start = Clocked::now();
    {
      bench::GapRecorder meter;
      detach(readPhotos());
      runUntil(done);
      worst = std::max(worst, meter.longestMs());
    }
    state.SetIterationTime(bench::secondsSince(start));
    if (read != 4) state.SkipWithError("photos not read");
  }
  state.counters["stall_ms"] = worst;
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_ReadFourPhotos)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A clipboard that keeps the text; the editor only needs one to exist.
class KeptClipboard final : public TextClipboard {
 public:
  Task<std::optional<std::string>> text() override {
    return [](std::string kept) -> Task<std::optional<std::string>> { co_return kept; }(_text);
  }
  void setText(std::string text) override { _text = std::move(text); }

 private:
  std::string _text;
};

std::string codeLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "    int value" + std::to_string(i) + " = compute(" + std::to_string(i) +
            ", \"label\") + other;  // step " + std::to_string(i) + "\n";
  }
  return text;
}

// A window showing a code editor; counts the frames it drew.
struct Shown : bench::CountedWindow {
  Shown(const std::string& text, KeptClipboard& clipboard) {
    editor =
        Gtk::make_managed<CodeEditor>(WindowLanguage("en"), clipboard, text, [this] { ++edits; });
    editor->setLanguageName("C++");
    show(*editor);
  }
  CodeEditor* editor = nullptr;
  int edits = 0;
};

void BM_CodeEditorFirstFrame(benchmark::State& state) {
  KeptClipboard clipboard;
  const std::string text = codeLines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto start = Clocked::now();
    auto shown = std::make_unique<Shown>(text, clipboard);
    shown->waitForFrame(0);
    state.SetIterationTime(bench::secondsSince(start));
    shown.reset();
    bench::settle();
  }
  state.counters["loadavg"] = bench::loadAverage();
}
BENCHMARK(BM_CodeEditorFirstFrame)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_CodeEditorKeystroke(benchmark::State& state) {
  KeptClipboard clipboard;
  Shown shown(codeLines(static_cast<int>(state.range(0))), clipboard);
  shown.waitForFrame(0);
  bench::settle();
  auto buffer = shown.editor->field().get_buffer();
  // Typing in the middle of the text, where a keystroke shifts the most lines after it.
  buffer->place_cursor(buffer->get_iter_at_line(static_cast<int>(state.range(0) / 2)));
  shown.editor->field().grab_focus();
  shown.editor->field().scroll_to(buffer->get_insert(), 0.0, 0.5, 0.5);
  bench::settle();
  int step = 0;
  for (auto _ : state) {
    const int frames = shown.frames;
    const auto start = Clocked::now();
    if (++step % 2) {
      buffer->insert_interactive_at_cursor("x");
    } else {
      Gtk::TextIter cursor = buffer->get_iter_at_mark(buffer->get_insert());
      Gtk::TextIter before = cursor;
      before.backward_char();
      buffer->erase_interactive(before, cursor);
    }
    shown.waitForFrame(frames);
    state.SetIterationTime(bench::secondsSince(start));
  }
  state.counters["loadavg"] = bench::loadAverage();
  if (shown.edits != step) state.SkipWithError("edits not reported");
}
BENCHMARK(BM_CodeEditorKeystroke)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  return pelmora::bench::runGuiBenchmarks(argc, argv);
}
