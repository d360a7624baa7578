// SPDX-License-Identifier: GPL-3.0-or-later
// EntryCard::bind, which the home screen's grid calls for every card that scrolls into view.
// One card is rebound in turn to entries of every section: "bind" alone, "bind_with_pictures"
// with recipes whose pictures differ from card to card (the decode itself runs on a worker and
// is not counted), and "bind_and_draw" with the layout and drawing of the card that follow in the
// next frame. Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/screens/home/entry_card.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "toolkit/clock.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

ValueList shoppingRows(int count) {
  ValueList rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back(ValueMap{
        {"id", std::to_string(i)}, {"text", "Item " + std::to_string(i)}, {"checked", i % 3 == 0}});
  }
  return rows;
}

// A small PNG made by gdk-pixbuf, in one of several colours so that every blob differs.
std::string pictureBase64(std::uint32_t rgb) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 96, 64);
  gdk_pixbuf_fill(pixbuf, rgb << 8 | 0xFF);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  Bytes bytes(reinterpret_cast<std::uint8_t*>(buffer),
              reinterpret_cast<std::uint8_t*>(buffer) + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return base64Encode(bytes);
}

class CardBench {
 public:
  CardBench() {
    gchar* folder = g_dir_make_tmp("pelmora-bench-XXXXXX", nullptr);
    _folder = folder;
    g_free(folder);
    _controller = std::make_unique<NotesController>(
        FileLocalStore(_folder / "pelmora", Fs::posix(), Clock::system()), Clock::system());
    blockOn(_controller->initialize());
    PelmoraAppOptions options;
    options.controller = _controller.get();
    options.home = [](PelmoraApp&) { return Gtk::make_managed<Gtk::Label>(); };
    _app = std::make_unique<PelmoraApp>(std::move(options));
    _card = std::make_unique<EntryCard>(*_app);
    _card->set_size_request(360, EntryCard::cardHeight(1));
    _app->add_overlay(*_card);
    _window.add(*_app);
    _window.show_all();
    _addEntries();
    settle();
  }
  ~CardBench() {
    _window.remove();
    _card.reset();
    _app.reset();
    _controller.reset();
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
  }

  static void settle() {
    while (gtk_events_pending()) gtk_main_iteration_do(false);
  }

  EntryCard& card() { return *_card; }
  const Notebook& notebook() const { return _notebook; }
  const std::vector<HomeEntry>& plain() const { return _plain; }
  const std::vector<HomeEntry>& pictured() const { return _pictured; }

 private:
  HomeEntry _put(const std::string& section, ValueMap extra) {
    const std::string id = "bench" + std::to_string(++_count);
    ValueMap data{{"id", id},
                  {"section", section},
                  {"title", "A title that is long enough to wrap onto a second line " + id},
                  {"body",
                   "First line of the body\nSecond line, somewhat longer than the first "
                   "one\nThird\nFourth\nFifth"},
                  {"done", _count % 4 == 0},
                  {"tags", ValueList{"home", "weekly"}},
                  {"createdUtc", "2026-03-04T12:00:00.000Z"},
                  {"modifiedUtc", "2026-03-04T12:00:00.000Z"}};
    for (auto& [key, value] : extra) data.set(key, value);
    RevisionPtr revision = _notebook.put("item:" + id, Value(std::move(data)));
    return HomeEntry{revision, revision, _count % 7 == 0};
  }

  void _addEntries() {
    for (const char* section : {"note", "idea", "journal"}) {
      _plain.push_back(_put(section, {{"flag", "blue"}}));
    }
    _plain.push_back(_put("task", {{"dueDate", "2026-03-10"}, {"flag", "red"}}));
    _plain.push_back(_put("homework", {{"dueDate", "2026-03-12"}, {"subject", "Mathematics"}}));
    _plain.push_back(_put("snippet", {{"codeLanguage", "C++"}}));
    _plain.push_back(
        _put("shopping", {{"shoppingStore", "Market"}, {"shoppingItems", shoppingRows(9)}}));
    _plain.push_back(_put("packing", {{"shoppingItems", shoppingRows(3)}}));
    _plain.push_back(_put("recipe", {{"recipeIngredients", ValueList{"1 egg", "flour", "salt"}},
                                     {"favorite", true}}));
    _plain.push_back(_put("travel", {{"body", ""},
                                     {"travelEvents", ValueList{ValueMap{{"id", "a"},
                                                                         {"text", "Lisbon"},
                                                                         {"checked", false},
                                                                         {"date", ""},
                                                                         {"body", "Tram"}}}}}));
    for (std::uint32_t i = 0; i < 6; ++i) {
      const std::string picture = pictureBase64(0x204060 + i * 0x101010);
      const std::string hash = attachmentHash(base64Decode(picture));
      _notebook.setAttachmentBlob(hash, picture);
      _pictured.push_back(_put(
          "recipe",
          {{"attachments",
            ValueList{ValueMap{
                {"hash", hash}, {"name", "picture.png"}, {"mime", "image/png"}, {"size", 100}}}}}));
      _pictured.push_back(_plain[i]);
    }
  }

  std::filesystem::path _folder;
  std::unique_ptr<NotesController> _controller;
  std::unique_ptr<PelmoraApp> _app;
  std::unique_ptr<EntryCard> _card;
  Gtk::OffscreenWindow _window;
  Notebook _notebook;
  std::vector<HomeEntry> _plain;
  std::vector<HomeEntry> _pictured;
  int _count = 0;
};

CardBench* bench = nullptr;

void bindEntries(benchmark::State& state, const std::vector<HomeEntry>& entries, bool draw) {
  EntryCard& card = bench->card();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 360, EntryCard::cardHeight(1));
  auto cr = Cairo::Context::create(surface);
  std::size_t next = 0;
  for (auto _ : state) {
    card.bind(entries[next], bench->notebook());
    if (draw) {
      // The layout and drawing that the next frame does for this card.
      Gtk::Allocation allocation(0, 0, 360, EntryCard::cardHeight(1));
      card.size_allocate(allocation);
      gtk_widget_draw(GTK_WIDGET(card.gobj()), cr->cobj());
    }
    next = (next + 1) % entries.size();
    if (next == 0) {
      // Results of picture decodes and other idle work land between frames, not in a bind.
      state.PauseTiming();
      CardBench::settle();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Bind(benchmark::State& state) {
  bindEntries(state, bench->plain(), false);
}
void BM_BindWithPictures(benchmark::State& state) {
  bindEntries(state, bench->pictured(), false);
}
void BM_BindAndDraw(benchmark::State& state) {
  bindEntries(state, bench->plain(), true);
}

BENCHMARK(BM_Bind)->Name("bind")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BindWithPictures)->Name("bind_with_pictures")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BindAndDraw)->Name("bind_and_draw")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bench_home_card needs a display; run it under xvfb-run\n");
    return 0;
  }
  Gtk::Main::init_gtkmm_internals();
  benchmark::Initialize(&argc, argv);
  pelmora::CardBench bench;
  pelmora::bench = &bench;
  benchmark::RunSpecifiedBenchmarks();
  pelmora::bench = nullptr;
  benchmark::Shutdown();
  return 0;
}
