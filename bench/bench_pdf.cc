// SPDX-License-Identifier: GPL-3.0-or-later
// PDF export of a long entry against a bare PangoCairo loop over the same text, and reading a
// clipboard document with an 8 MiB picture against decoding and hashing that picture alone.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/services/clipboard_document.h"
#include "app/services/image_decoder.h"
#include "app/services/pdf_export.h"
#include "toolkit/glib_handles.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

const std::filesystem::path kAssets = std::filesystem::path(PELMORA_BUNDLE_DIR) / "data/assets";

double peakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// A photo-like JPEG: smooth colour bands with fine noise, roughly `width` × `height`.
Bytes photo(int width, int height, int quality, std::uint32_t seed) {
  ObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  std::uint32_t state = seed | 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      guint8* p = pixels + y * stride + x * 3;
      p[0] = static_cast<guint8>((x * 255 / width + (state & 31)) & 0xff);
      p[1] = static_cast<guint8>((y * 255 / height + ((state >> 8) & 31)) & 0xff);
      p[2] = static_cast<guint8>(((x + y) / 8 + ((state >> 16) & 31)) & 0xff);
    }
  }
  gchar* buffer = nullptr;
  gsize length = 0;
  const std::string q = std::to_string(quality);
  gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, "jpeg", nullptr, "quality", q.c_str(),
                            nullptr);
  Bytes out(reinterpret_cast<guint8*>(buffer), reinterpret_cast<guint8*>(buffer) + length);
  g_free(buffer);
  return out;
}

// About 50,000 words in paragraphs of 60 words.
std::vector<std::string> paragraphs() {
  static const char* kWords[] = {"notebook", "river", "a",     "morning", "walk",   "through",
                                 "the",      "old",   "town",  "with",    "coffee", "and",
                                 "quiet",    "rain",  "later", "we",      "found",  "pages"};
  std::vector<std::string> out;
  std::size_t n = 0;
  for (int p = 0; p < 50'000 / 60; ++p) {
    std::string text;
    for (int w = 0; w < 60; ++w) {
      if (w) text += ' ';
      text += kWords[n++ % std::size(kWords)];
    }
    out.push_back(text + ".");
  }
  return out;
}

struct LongEntry {
  ValueMap data;
  ValueMap blobs;
};

LongEntry longEntry(bool withPictures) {
  LongEntry entry;
  ValueList blocks;
  ValueList refs;
  const auto texts = paragraphs();
  const std::size_t step = texts.size() / 20;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    blocks.push_back(ValueMap{{"type", "text"}, {"text", texts[i] + "\n"}});
    if (withPictures && i % step == step - 1 && refs.size() < 20) {
      const Bytes jpeg = photo(1600, 1200, 85, static_cast<std::uint32_t>(i));
      const std::string hash = sha256Hex(jpeg);
      entry.blobs.set(hash, base64Encode(jpeg));
      refs.push_back(ValueMap{{"hash", hash},
                              {"name", "photo" + std::to_string(refs.size()) + ".jpg"},
                              {"mime", "image/jpeg"},
                              {"size", static_cast<long>(jpeg.size())}});
      blocks.push_back(ValueMap{{"type", "image"}, {"hash", hash}});
    }
  }
  entry.data = ValueMap{{"id", "e"},           {"section", "journal"}, {"title", "A long journal"},
                        {"body", ""},          {"done", false},        {"tags", ValueList{}},
                        {"attachments", refs}, {"bodyBlocks", blocks}};
  return entry;
}

const PdfLabels kLabels =
    PdfLabels::forSection("journal", [](std::string_view s) { return std::string(s); });

void exportPdf(benchmark::State& state, bool withPictures) {
  const LongEntry entry = longEntry(withPictures);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const Bytes pdf = blockOn(PdfExport(kAssets).create(entry.data, entry.blobs, kLabels, "en"));
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.data());
  }
  state.counters["pdf_mb"] = bytes / 1e6;
  state.counters["peak_rss_mb"] = peakRssMegabytes();
}

void BM_PdfExportText(benchmark::State& state) {
  exportPdf(state, false);
}
void BM_PdfExportTextAndPictures(benchmark::State& state) {
  exportPdf(state, true);
}

cairo_status_t discard(void*, const unsigned char*, unsigned int) {
  return CAIRO_STATUS_SUCCESS;
}

// The least a PangoCairo program does for the same text: one layout per paragraph on A4 pages,
// with the system's default font map.
void BM_BarePangoCairoText(benchmark::State& state) {
  const auto texts = paragraphs();
  int pages = 0;
  for (auto _ : state) {
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(discard, nullptr, 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans 11px");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, static_cast<int>(523.28 * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    double y = 36;
    pages = 1;
    for (const std::string& text : texts) {
      pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
      int width = 0, height = 0;
      pango_layout_get_size(layout, &width, &height);
      if (y + height / double(PANGO_SCALE) > 805) {
        cairo_show_page(cr);
        ++pages;
        y = 36;
      }
      cairo_move_to(cr, 36, y);
      pango_cairo_show_layout(cr, layout);
      y += height / double(PANGO_SCALE) + 4;
    }
    cairo_show_page(cr);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  state.counters["pages"] = pages;
}

struct ClipboardPicture {
  Bytes bytes = photo(3600, 2700, 96, 7);
  std::string base64 = base64Encode(bytes);
  std::string html = documentHtml({ValueMap{{"type", "text"}, {"text", "A picture:"}},
                                   ValueMap{{"type", "image"}, {"hash", sha256Hex(bytes)}}},
                                  {{sha256Hex(bytes), base64}});
};

const ClipboardPicture& clipboardPicture() {
  static const ClipboardPicture picture;
  return picture;
}

void BM_ParseClipboardDocument(benchmark::State& state) {
  const auto& picture = clipboardPicture();
  for (auto _ : state) benchmark::DoNotOptimize(parseClipboardDocument(picture.html));
  state.counters["image_mb"] = picture.bytes.size() / 1e6;
}

void BM_DecodeAndHashPicture(benchmark::State& state) {
  const auto& picture = clipboardPicture();
  for (auto _ : state) benchmark::DoNotOptimize(sha256Hex(base64Decode(picture.base64)));
  state.counters["image_mb"] = picture.bytes.size() / 1e6;
}

// The part of reading the document that no copy or parser can save: the test decode of the
// picture, which must entropy-decode every coefficient of the JPEG even at 1/8 scale.
void BM_TestDecodePicture(benchmark::State& state) {
  const auto& picture = clipboardPicture();
  for (auto _ : state) ImageDecoder::testDecode(picture.bytes, ImageFormat::Jpeg, 128);
  state.counters["image_mb"] = picture.bytes.size() / 1e6;
}

BENCHMARK(BM_PdfExportText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BarePangoCairoText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PdfExportTextAndPictures)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseClipboardDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndHashPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestDecodePicture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

BENCHMARK_MAIN();
