// SPDX-License-Identifier: GPL-3.0-or-later
// Canonical writing and parsing of a notebook-sized document (about 32 MiB: 20,000 revision
// records and 24 MiB of base64 blobs), each next to the plain simdjson operation it must stay
// within twice of: minify for writing, DOM parsing for reading.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <memory>
#include <random>
#include <string>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/json.h"

namespace pelmora {
namespace {

constexpr int kRevisions = 20000;
constexpr int kBlobs = 48;
constexpr std::size_t kBlobBytes = (24u << 20) / kBlobs / 4 * 3;  // 24 MiB of base64 in total

struct Corpus {
  Value document;
  std::string text;
  ValueMap blobs;
};

Value revision(std::mt19937& random, int index) {
  ValueList parents;
  if (index > 0) parents.push_back("rev-" + std::to_string(index - 1));
  ValueList items;
  for (int i = 0; i < 3; ++i) {
    items.push_back(ValueMap{{"id", newEntryId()},
                             {"text", "Item " + std::to_string(random() % 1000)},
                             {"checked", random() % 2 == 0}});
  }
  ValueMap data{{"id", newEntryId()},
                {"section", "shopping"},
                {"title", "Weekly list \xc3\xa9 " + std::to_string(index)},
                {"body", "Line one\nLine \"two\"\tand more text to fill a realistic body."},
                {"tags", ValueList{"home", "food"}},
                {"servings", 2.5},
                {"items", std::move(items)}};
  return ValueMap{{"revision", newUuid()},
                  {"key", "item:" + data.find("id")->asString()},
                  {"parents", std::move(parents)},
                  {"modifiedUtc", "2024-05-06T07:08:09.123Z"},
                  {"data", std::move(data)}};
}

const Corpus& corpus() {
  static const std::unique_ptr<Corpus> instance = [] {
    auto made = std::make_unique<Corpus>();
    std::mt19937 random(1);
    ValueList revisions;
    revisions.reserve(kRevisions);
    for (int i = 0; i < kRevisions; ++i) revisions.push_back(revision(random, i));
    for (int i = 0; i < kBlobs; ++i) {
      Bytes bytes(kBlobBytes);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
      made->blobs.set(sha256Hex(bytes), base64Encode(bytes));
    }
    made->document = ValueMap{{"format", "app.tarvo.pelmora"},
                              {"version", 2},
                              {"revisions", std::move(revisions)},
                              {"attachmentBlobs", made->blobs}};
    made->text = canonical(made->document);
    // Notebooks are encoded after being decoded from their stored text, so the tree is laid out
    // in memory the way the parser allocates it.
    made->document = parseJson(made->text);
    return made;
  }();
  return *instance;
}

void setBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_CanonicalEncode(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(canonical(c.document));
  setBytes(state, c.text.size());
}
BENCHMARK(BM_CanonicalEncode)->Unit(benchmark::kMillisecond);

void BM_SimdjsonMinify(benchmark::State& state) {
  const Corpus& c = corpus();
  std::string out;
  for (auto _ : state) {
    out.resize(c.text.size());
    std::size_t length = 0;
    if (simdjson::minify(c.text.data(), c.text.size(), out.data(), length)) {
      state.SkipWithError("minify failed");
    }
    out.resize(length);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, c.text.size());
}
BENCHMARK(BM_SimdjsonMinify)->Unit(benchmark::kMillisecond);

void BM_ParseJson(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(parseJson(c.text));
  setBytes(state, c.text.size());
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

void BM_SimdjsonParse(benchmark::State& state) {
  const Corpus& c = corpus();
  const simdjson::padded_string padded(c.text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  setBytes(state, c.text.size());
}
BENCHMARK(BM_SimdjsonParse)->Unit(benchmark::kMillisecond);

// Large notebooks are decoded on a fresh worker thread, whose parser starts without buffers; this
// is raw parsing under the same conditions (buffers allocated, input copied for padding).
void BM_SimdjsonParseFreshParser(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(c.text.data(), c.text.size(), true).get(root)) {
      state.SkipWithError("parse failed");
    }
    benchmark::DoNotOptimize(root);
  }
  setBytes(state, c.text.size());
}
BENCHMARK(BM_SimdjsonParseFreshParser)->Unit(benchmark::kMillisecond);

void BM_Base64DecodeAndSha256(benchmark::State& state) {
  const Corpus& c = corpus();
  std::size_t textBytes = 0;
  for (const auto& [hash, text] : c.blobs) textBytes += text.asString().size();
  for (auto _ : state) {
    for (const auto& [hash, text] : c.blobs) {
      const Bytes bytes = base64Decode(text.asString());
      if (sha256Hex(bytes) != hash) state.SkipWithError("digest differs");
    }
  }
  setBytes(state, textBytes);
}
BENCHMARK(BM_Base64DecodeAndSha256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora

BENCHMARK_MAIN();
