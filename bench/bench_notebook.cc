// SPDX-License-Identifier: GPL-3.0-or-later
// The notebook at its size limit: decoding and validating a 32 MiB document (20,000 entry
// revisions, 24 MiB of attachment blobs) next to the unavoidable work on the same text (simdjson
// parsing, base64-decoding and hashing every blob), encoding next to a plain minifier, and the
// graph operations at n and 10·n revisions. The ratios and the peak memory of one decode (in a
// fresh process) are printed after the table.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/models/notebook.h"

namespace pelmora {
namespace {

constexpr int kBlobs = 48;
constexpr std::size_t kBlobBytes = 393'216;  // 48 blobs of 512 KiB base64: 24 MiB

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

// A notebook document of `revisions` entry revisions (chains of two per entry) and `blobs`
// attachments, each referenced by one entry.
std::string makeDocument(int revisions, int blobs, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  ValueMap blobMap;
  std::vector<ValueMap> refs;
  for (int i = 0; i < blobs; ++i) {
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
  records.reserve(static_cast<std::size_t>(revisions));
  std::string previous;
  std::string entryId;
  for (int i = 0; i < revisions; ++i) {
    const bool first = i % 2 == 0;
    if (first) {
      char id[40];
      std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(random()),
                    static_cast<unsigned long long>(random()));
      entryId = id;
    }
    const std::string modified = "2024-05-" + std::to_string(10 + i % 18) + "T07:08:09.123Z";
    ValueMap data{{"id", entryId},
                  {"section", i % 3 == 0 ? "shopping" : "note"},
                  {"title", "Entry \xc3\xa9 " + std::to_string(i)},
                  {"body", "Line one\nLine \"two\"\tand more."},
                  {"done", i % 5 == 0},
                  {"tags", ValueList{"home"}},
                  {"createdUtc", "2024-05-01T07:08:09.123Z"},
                  {"modifiedUtc", modified},
                  {"flag", nullptr}};
    if (i % 3 == 0) {
      data.set("shoppingItems",
               ValueList{ValueMap{
                   {"id", "a"}, {"text", "Milk " + std::to_string(i % 50)}, {"checked", false}}});
    }
    if (i / 2 < blobs && !first)
      data.set("attachments", ValueList{refs[static_cast<std::size_t>(i / 2)]});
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
  if (!blobMap.empty()) document.set("attachmentBlobs", std::move(blobMap));
  return canonical(Value(std::move(document)));
}

const std::string& largeDocument() {
  static const std::string text = makeDocument(20000, kBlobs, 1);
  static const bool announced = [] {
    std::printf("document: %.2f MiB\n", static_cast<double>(text.size()) / (1 << 20));
    return true;
  }();
  (void)announced;
  return text;
}

void setBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_NotebookDecode(benchmark::State& state) {
  const std::string& text = largeDocument();
  for (auto _ : state) benchmark::DoNotOptimize(Notebook::decode(text));
  setBytes(state, text.size());
}
BENCHMARK(BM_NotebookDecode)->Unit(benchmark::kMillisecond)->MinTime(2);

// What any decoder of this document has to do: parse the text and verify every blob.
void BM_UnavoidableDecodeWork(benchmark::State& state) {
  const std::string& text = largeDocument();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    const simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("parse failed");
    simdjson::dom::object blobs;
    if (root["attachmentBlobs"].get(blobs)) state.SkipWithError("no blobs");
    for (auto field : blobs) {
      std::string_view base64;
      if (field.value.get(base64)) state.SkipWithError("blob not text");
      const Bytes bytes = base64Decode(base64);
      if (sha256Hex(bytes) != field.key) state.SkipWithError("hash differs");
    }
    benchmark::DoNotOptimize(root);
  }
  setBytes(state, text.size());
}
BENCHMARK(BM_UnavoidableDecodeWork)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_NotebookEncode(benchmark::State& state) {
  const Notebook notebook = Notebook::decode(largeDocument());
  for (auto _ : state) benchmark::DoNotOptimize(notebook.encode());
  setBytes(state, largeDocument().size());
}
BENCHMARK(BM_NotebookEncode)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_PlainMinify(benchmark::State& state) {
  const std::string& text = largeDocument();
  std::string out;
  for (auto _ : state) {
    out.resize(text.size());
    std::size_t length = 0;
    if (simdjson::minify(text.data(), text.size(), out.data(), length)) {
      state.SkipWithError("minify failed");
    }
    out.resize(length);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, text.size());
}
BENCHMARK(BM_PlainMinify)->Unit(benchmark::kMillisecond)->MinTime(2);

// Two notebooks of n revisions that share half of them, decoded separately so that nothing is
// shared between their objects.
struct GraphPair {
  Notebook a;
  Notebook b;
};

const GraphPair& graphPair(int revisions) {
  static std::map<int, std::unique_ptr<GraphPair>> cache;
  auto& slot = cache[revisions];
  if (!slot) {
    const Notebook common = Notebook::decode(makeDocument(revisions / 2, 0, 2));
    const Notebook onlyA = Notebook::decode(makeDocument(revisions / 2, 0, 3));
    const Notebook onlyB = Notebook::decode(makeDocument(revisions / 2, 0, 4));
    slot = std::make_unique<GraphPair>(GraphPair{Notebook::decode(common.merge(onlyA).encode()),
                                                 Notebook::decode(common.merge(onlyB).encode())});
  }
  return *slot;
}

void BM_Heads(benchmark::State& state) {
  const Notebook& notebook = graphPair(static_cast<int>(state.range(0))).a;
  const auto keys = notebook.keys();
  for (auto _ : state) {
    for (const auto& key : keys) benchmark::DoNotOptimize(notebook.heads(key));
  }
}
BENCHMARK(BM_Heads)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Conflicts(benchmark::State& state) {
  const Notebook& notebook = graphPair(static_cast<int>(state.range(0))).a;
  for (auto _ : state) benchmark::DoNotOptimize(notebook.conflicts());
}
BENCHMARK(BM_Conflicts)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Items(benchmark::State& state) {
  const Notebook& notebook = graphPair(static_cast<int>(state.range(0))).a;
  for (auto _ : state) benchmark::DoNotOptimize(notebook.items());
}
BENCHMARK(BM_Items)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Merge(benchmark::State& state) {
  const GraphPair& pair = graphPair(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(pair.a.merge(pair.b));
}
BENCHMARK(BM_Merge)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_SameContent(benchmark::State& state) {
  const GraphPair& pair = graphPair(static_cast<int>(state.range(0)));
  const Notebook copy = Notebook::decode(pair.a.encode());
  for (auto _ : state) benchmark::DoNotOptimize(pair.a.sameContent(copy));
}
BENCHMARK(BM_SameContent)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Keeps the real time of every run for the ratio summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return -1;
}

// Child mode: read the document, decode it once, print the growth of the resident set's high
// water mark over the process's size before reading, in KiB.
int measureDecodePeak(const char* path) {
  const long before = statusKiB("VmRSS:");
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  const Notebook notebook = Notebook::decode(text);
  benchmark::DoNotOptimize(notebook.revisionCount());
  std::cout << statusKiB("VmHWM:") - before << "\n";
  return 0;
}

void reportDecodePeak(const char* self) {
  char path[] = "/tmp/pelmora-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    out << largeDocument();
  }
  const std::string command = std::string("'") + self + "' --decode-peak " + path;
  long peakKiB = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%ld", &peakKiB) != 1) peakKiB = -1;
    pclose(pipe);
  }
  std::remove(path);
  const double documentKiB = static_cast<double>(largeDocument().size()) / 1024.0;
  std::printf("peak memory of one decode: %.1f MiB for a %.1f MiB document (%.2fx)\n",
              static_cast<double>(peakKiB) / 1024.0, documentKiB / 1024.0,
              static_cast<double>(peakKiB) / documentKiB);
}

void printRatio(const RatioReporter& reporter, const std::string& label, const std::string& a,
                const std::string& b) {
  const auto ia = reporter.times.find(a);
  const auto ib = reporter.times.find(b);
  if (ia == reporter.times.end() || ib == reporter.times.end() || ib->second == 0) return;
  std::printf("%-44s %.2f\n", label.c_str(), ia->second / ib->second);
}

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode-peak") {
    return pelmora::measureDecodePeak(argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  pelmora::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  using pelmora::printRatio;
  std::printf("\nratios (same run):\n");
  printRatio(reporter, "decode / (simdjson parse + base64 + sha256)", "BM_NotebookDecode",
             "BM_UnavoidableDecodeWork");
  printRatio(reporter, "encode / minify", "BM_NotebookEncode", "BM_PlainMinify");
  for (const char* op : {"BM_Heads", "BM_Conflicts", "BM_Items", "BM_Merge", "BM_SameContent"}) {
    printRatio(reporter, std::string(op) + " 20000 / 2000", std::string(op) + "/20000",
               std::string(op) + "/2000");
  }
  if (reporter.times.contains("BM_NotebookDecode")) pelmora::reportDecodePeak(argv[0]);
  benchmark::Shutdown();
  return 0;
}
