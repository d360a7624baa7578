// SPDX-License-Identifier: GPL-3.0-or-later
// The notebook at its size limit: decoding and validating a 32 MiB document (20,000 entry
// revisions, 24 MiB of attachment blobs) next to the unavoidable work on the same text (simdjson
// parsing, base64-decoding and hashing every blob), encoding next to a plain minifier, and the
// graph operations at n and 10·n revisions. The ratios and the peak memory of one decode (in a
// fresh process) are printed after the table.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/models/notebook.h"
#include "bench/revision_chain_document.h"

namespace pelmora {
namespace {

constexpr int kBlobs = 47;
constexpr std::size_t kBlobBytes = 393'216;  // 47 blobs of 512 KiB base64: 23.5 MiB

// A notebook document of `revisions` entry revisions (chains of two per entry) and `blobs`
// attachments, each referenced by one entry.
std::string makeDocument(int revisions, int blobs, std::uint64_t seed) {
  return bench::revisionChainDocument(
      revisions, blobs, kBlobBytes, seed,
      [](int i, const std::string& entryId, const std::string& modified) {
        ValueMap data{{"id", entryId},
                      {"section", i % 3 == 0 ? "shopping" : "note"},
                      {"title", "E" + std::to_string(i)},
                      {"body", "Line one\nLine \"two\"\t\u00e9"},
                      {"done", i % 5 == 0},
                      {"tags", ValueList{"home"}},
                      {"createdUtc", "2024-05-01T07:08:09.123Z"},
                      {"modifiedUtc", modified}};
        if (i % 3 == 0) {
          data.set("shoppingItems", ValueList{ValueMap{{"id", "a"},
                                                       {"text", "Milk " + std::to_string(i % 50)},
                                                       {"checked", false}}});
        }
        return data;
      });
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

// Runs `body` a few times before the timed runs of a benchmark. The first runs of a large decode
// pay for fresh memory (on a virtual machine also for pages the host has not backed yet), and a
// benchmark of few iterations would count that cost while one of many would not, which skews the
// ratio of the two.
template <class Body>
void warmUp(Body&& body) {
  for (int i = 0; i < 3; ++i) body();
}

void BM_NotebookDecode(benchmark::State& state) {
  const std::string& text = largeDocument();
  warmUp([&] { benchmark::DoNotOptimize(Notebook::decode(text)); });
  for (auto _ : state) benchmark::DoNotOptimize(Notebook::decode(text));
  setBytes(state, text.size());
}
// Decoding verifies large blobs on a second thread: the time is the wall time, and the CPU time
// that of all threads.
BENCHMARK(BM_NotebookDecode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Decoding alone: freeing the notebook afterwards, which the app leaves to a worker, is not timed.
void BM_NotebookDecodeWithoutFree(benchmark::State& state) {
  const std::string& text = largeDocument();
  warmUp([&] { benchmark::DoNotOptimize(Notebook::decode(text)); });
  for (auto _ : state) {
    auto notebook = std::make_unique<Notebook>(Notebook::decode(text));
    state.PauseTiming();
    notebook.reset();
    state.ResumeTiming();
  }
  setBytes(state, text.size());
}
BENCHMARK(BM_NotebookDecodeWithoutFree)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The share of decoding spent building the value tree, for reading the figures above.
void BM_ParseIntoValues(benchmark::State& state) {
  const std::string& text = largeDocument();
  warmUp([&] { benchmark::DoNotOptimize(parseJson(text)); });
  for (auto _ : state) benchmark::DoNotOptimize(parseJson(text));
  setBytes(state, text.size());
}
BENCHMARK(BM_ParseIntoValues)->Unit(benchmark::kMillisecond);

// What any decoder of this document has to do: parse the text and verify every blob. False when
// the document is not what the benchmark expects.
class UnavoidableDecodeWork {
 public:
  bool operator()(const std::string& text) {
    const simdjson::padded_string padded(text);
    simdjson::dom::element root;
    simdjson::dom::object blobs;
    if (_parser.parse(padded).get(root) || root["attachmentBlobs"].get(blobs)) return false;
    for (auto field : blobs) {
      std::string_view base64;
      if (field.value.get(base64)) return false;
      if (sha256Hex(base64Decode(base64)) != field.key) return false;
    }
    return true;
  }

 private:
  simdjson::dom::parser _parser;
};

void BM_UnavoidableDecodeWork(benchmark::State& state) {
  const std::string& text = largeDocument();
  UnavoidableDecodeWork work;
  const auto once = [&] {
    if (!work(text)) state.SkipWithError("unexpected document");
  };
  warmUp(once);
  for (auto _ : state) once();
  setBytes(state, text.size());
}
BENCHMARK(BM_UnavoidableDecodeWork)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Encoding again (revisions keep their canonical text once written), as every later commit does.
void BM_NotebookEncode(benchmark::State& state) {
  const Notebook notebook = Notebook::decode(largeDocument());
  benchmark::DoNotOptimize(notebook.encode());
  for (auto _ : state) benchmark::DoNotOptimize(notebook.encode());
  setBytes(state, largeDocument().size());
}
BENCHMARK(BM_NotebookEncode)->Unit(benchmark::kMillisecond);

// The first encoding of a freshly decoded notebook, which writes every record.
void BM_NotebookEncodeFirst(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto notebook = std::make_unique<Notebook>(Notebook::decode(largeDocument()));
    state.ResumeTiming();
    benchmark::DoNotOptimize(notebook->encode());
    state.PauseTiming();
    notebook.reset();
    state.ResumeTiming();
  }
  setBytes(state, largeDocument().size());
}
BENCHMARK(BM_NotebookEncodeFirst)->Unit(benchmark::kMillisecond);

// A fresh output each time, as encoding produces a new text each time; null when minifying fails.
std::unique_ptr<char[]> minify(const std::string& text) {
  auto out = std::make_unique_for_overwrite<char[]>(text.size());
  std::size_t length = 0;
  if (simdjson::minify(text.data(), text.size(), out.get(), length)) return nullptr;
  return out;
}

void BM_PlainMinify(benchmark::State& state) {
  const std::string& text = largeDocument();
  for (auto _ : state) {
    if (!minify(text)) state.SkipWithError("minify failed");
  }
  setBytes(state, text.size());
}
BENCHMARK(BM_PlainMinify)->Unit(benchmark::kMillisecond);

// Two notebooks of n revisions each as two devices hold them: each decoded the same history, half
// of the revisions, and added the rest with `put`, so that they share no object. Half of the rest
// edits shared entries (differently on each side, so the merge has conflicts), half adds new
// entries. The history is made with `put` too, because 10·n revisions exceed the document limit.
struct GraphPair {
  Notebook a;
  Notebook b;
};

ValueMap entry(const std::string& id, const std::string& title) {
  return ValueMap{
      {"id", id},
      {"section", "shopping"},
      {"title", title},
      {"body", "Body"},
      {"done", false},
      {"tags", ValueList{}},
      {"createdUtc", "2024-05-01T07:08:09.123Z"},
      {"modifiedUtc", "2024-05-01T07:08:09.123Z"},
      {"shoppingItems",
       ValueList{ValueMap{{"id", "a"}, {"text", "Milk " + title}, {"checked", false}}}}};
}

void addRevisions(Notebook& notebook, int count, const std::string& side,
                  const std::vector<std::string>& shared) {
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0 && static_cast<std::size_t>(i / 2) < shared.size()) {
      const std::string& id = shared[static_cast<std::size_t>(i / 2)];
      notebook.put("item:" + id, entry(id, side + std::to_string(i)));
    } else {
      const std::string id = newEntryId();
      notebook.put("item:" + id, entry(id, side + std::to_string(i)));
    }
  }
}

// The notebook as another device holds it after decoding its own copy of the document: laid out
// as decoding lays it out and sharing no revision object with `notebook`. Decoded from the value,
// as the large sizes exceed the limit on document texts.
Notebook decodedElsewhere(const Notebook& notebook) {
  return Notebook::decodeValue(Value(notebook.toJson()));
}

const GraphPair& graphPair(int revisions) {
  static std::map<int, std::unique_ptr<GraphPair>> cache;
  auto& slot = cache[revisions];
  if (!slot) {
    Notebook common;
    std::vector<std::string> ids;
    for (int i = 0; i < revisions / 4; ++i) {
      ids.push_back(newEntryId());
      common.put("item:" + ids.back(), entry(ids.back(), "first"));
      common.put("item:" + ids.back(), entry(ids.back(), "second"));
    }
    Notebook a = decodedElsewhere(common);
    Notebook b = decodedElsewhere(common);
    addRevisions(a, revisions / 2, "A", ids);
    addRevisions(b, revisions / 2, "B", ids);
    slot = std::make_unique<GraphPair>(GraphPair{std::move(a), std::move(b)});
  }
  return *slot;
}

// Overwrites a buffer larger than the processor's caches, the shared last level included (a few
// dozen MiB on current desktop and server processors), so that none of a notebook's data stays
// in any of them from one timed run to the next.
void evictCaches() {
  static std::vector<std::uint64_t> scrub(std::size_t{128} << 20 >> 3);
  for (std::uint64_t& word : scrub) word += 1;
  benchmark::DoNotOptimize(scrub.data());
}

// Runs a graph operation once untimed, then timed with the caches emptied before each run, at
// both sizes alike. Otherwise the small case, repeated hundreds of times on a notebook of a few
// MiB, would run from the caches while the large case cannot, and the ratio would compare cache
// hits with misses rather than the work done; and a first run that fills the allocator's and the
// revisions' caches would count only in the large case, which runs a few times.
using Operation = std::function<void()>;

void timeGraphOperation(benchmark::State& state, const Operation& operation) {
  operation();
  for (auto _ : state) {
    state.PauseTiming();
    evictCaches();
    state.ResumeTiming();
    operation();
  }
}

// A folder exchange: 100 small packets (each a few new entries and edits of entries the large
// notebook holds, as decoded from their own text) merged one after another into a notebook of n
// revisions. The work should follow what is new, not the size of the large notebook.
Operation mergePacketsIntoLarge(int revisions) {
  // Checked as a decoded notebook is (the pair's own revisions were added with `put`).
  auto large = std::make_shared<const Notebook>(graphPair(revisions).a.merge(Notebook()));
  const std::vector<std::string> keys = large->keys();
  std::mt19937_64 random(7);
  // Five edited entries per packet, each packet carrying the entry's whole history.
  std::vector<std::vector<std::string>> edited(100);
  std::map<std::string, std::vector<RevisionPtr>> histories;
  for (auto& packetKeys : edited) {
    for (int e = 0; e < 5; ++e) {
      packetKeys.push_back(keys[random() % keys.size()]);
      histories[packetKeys.back()];
    }
  }
  for (const RevisionPtr& revision : large->revisions()) {
    if (auto it = histories.find(revision->key()); it != histories.end()) {
      it->second.push_back(revision);
    }
  }
  auto packets = std::make_shared<std::vector<Notebook>>();
  for (std::size_t p = 0; p < edited.size(); ++p) {
    Notebook packet;
    for (const std::string& key : edited[p]) {
      for (const RevisionPtr& revision : histories[key]) {
        if (!packet.revision(revision->id())) packet.insert(revision->clone());
      }
      packet.put(key, entry(key.substr(5), "P" + std::to_string(p)));
      const std::string fresh = newEntryId();
      packet.put("item:" + fresh, entry(fresh, "new"));
    }
    packets->push_back(Notebook::decode(packet.encode()));
  }
  return [large, packets] {
    Notebook merged = *large;
    for (const Notebook& packet : *packets) merged = merged.merge(packet);
    benchmark::DoNotOptimize(merged);
  };
}

// The graph operation `name` on notebooks of `revisions` revisions, its inputs prepared.
Operation graphOperation(const std::string& name, int revisions) {
  const GraphPair& pair = graphPair(revisions);
  if (name == "Heads") {
    auto keys = std::make_shared<const std::vector<std::string>>(pair.a.keys());
    return [&pair, keys] {
      std::size_t heads = 0;
      for (const auto& key : *keys) heads += pair.a.heads(key).size();
      benchmark::DoNotOptimize(heads);
    };
  }
  if (name == "Conflicts") return [&pair] { benchmark::DoNotOptimize(pair.a.conflicts()); };
  if (name == "Items") return [&pair] { benchmark::DoNotOptimize(pair.a.items()); };
  if (name == "Merge") return [&pair] { benchmark::DoNotOptimize(pair.a.merge(pair.b)); };
  if (name == "SameContent") {
    // Two devices' copies of the same notebook, as a publication compares them.
    auto mine = std::make_shared<const Notebook>(decodedElsewhere(pair.a));
    auto theirs = std::make_shared<const Notebook>(decodedElsewhere(pair.a));
    return [mine, theirs] { benchmark::DoNotOptimize(mine->sameContent(*theirs)); };
  }
  if (name == "MergePacketsIntoLarge") return mergePacketsIntoLarge(revisions);
  std::fprintf(stderr, "no graph operation %s\n", name.c_str());
  std::abort();
}

const std::vector<std::string> kGraphOperations{"Heads", "Conflicts",   "Items",
                                                "Merge", "SameContent", "MergePacketsIntoLarge"};

void BM_Graph(benchmark::State& state, const std::string& name) {
  timeGraphOperation(state, graphOperation(name, static_cast<int>(state.range(0))));
}

// Notes which benchmarks ran, so that the summary measures only what the filter selected.
class SelectionReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) ran.insert(run.run_name.function_name);
    ConsoleReporter::ReportRuns(runs);
  }
  std::set<std::string> ran;
};

double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double wallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Times {
  double cpu = 0;
  double wall = 0;
};

// One timed call of `body`, with the CPU time of all threads; what it returns is destroyed after
// the timing.
template <class Body>
Times timeOnce(Body& body) {
  const double cpu = processCpuMs();
  const double wall = wallMs();
  if constexpr (std::is_void_v<decltype(body())>) {
    body();
    return {processCpuMs() - cpu, wallMs() - wall};
  } else {
    auto result = body();
    const Times times{processCpuMs() - cpu, wallMs() - wall};
    benchmark::DoNotOptimize(result);
    return times;
  }
}

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

Spread spreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

// The ratio of `a` to `b`, timed in alternation: each round runs both sides a few times, right
// after one another, and divides the fastest run of one by the fastest of the other. On a shared
// host whose speed changes for seconds at a time, two benchmarks timed apart can see different
// machines, and their ratio can be off by half; both sides of a paired round see the same one.
// `prepare` runs untimed before every run (it empties the caches for the graph operations).
template <class A, class B>
std::pair<Spread, Spread> pairedRatio(A a, B b, int rounds, int tries,
                                      const std::function<void()>& prepare) {
  warmUp([&] {
    timeOnce(a);
    timeOnce(b);
  });
  std::vector<double> cpu;
  std::vector<double> wall;
  for (int round = 0; round < rounds; ++round) {
    Times fastestA{1e300, 1e300};
    Times fastestB{1e300, 1e300};
    const auto run = [&](auto& body, Times& fastest) {
      prepare();
      const Times times = timeOnce(body);
      fastest.cpu = std::min(fastest.cpu, times.cpu);
      fastest.wall = std::min(fastest.wall, times.wall);
    };
    for (int t = 0; t < tries; ++t) {
      run(a, fastestA);
      run(b, fastestB);
    }
    cpu.push_back(fastestA.cpu / fastestB.cpu);
    wall.push_back(fastestA.wall / fastestB.wall);
  }
  return {spreadOf(cpu), spreadOf(wall)};
}

void printSpread(const char* what, const Spread& spread) {
  std::printf("%s %.2f [%.2f-%.2f]", what, spread.median, spread.low, spread.high);
}

template <class A, class B>
void printPairedRatio(
    const std::string& label, A a, B b, int rounds, int tries, bool withWall,
    const std::function<void()>& prepare = [] {}) {
  const auto [cpu, wall] = pairedRatio(std::move(a), std::move(b), rounds, tries, prepare);
  std::printf("%-62s", label.c_str());
  printSpread("CPU", cpu);
  if (withWall) printSpread(", wall", wall);
  std::printf("\n");
  std::fflush(stdout);
}

// The ratios the targets are stated in, each from rounds of paired runs.
void printRatios(const std::set<std::string>& ran) {
  std::printf(
      "\nratios, paired (median of the rounds, lowest and highest in brackets; CPU of all "
      "threads):\n");
  const std::string& text = largeDocument();
  if (ran.contains("BM_NotebookDecode") || ran.contains("BM_NotebookDecodeWithoutFree")) {
    auto unavoidable = std::make_shared<UnavoidableDecodeWork>();
    const auto baseline = [unavoidable, &text] { return (*unavoidable)(text); };
    printPairedRatio(
        "decode / (simdjson parse + base64 + sha256)", [&text] { (void)Notebook::decode(text); },
        baseline, 9, 1, true);
    printPairedRatio(
        "decode without the free / (simdjson parse + base64 + sha256)",
        [&text] { return Notebook::decode(text); }, baseline, 9, 1, true);
  }
  if (ran.contains("BM_NotebookEncode")) {
    auto notebook = std::make_shared<const Notebook>(Notebook::decode(text));
    (void)notebook->encode();
    printPairedRatio(
        "encode again / minify", [notebook] { return notebook->encode(); },
        [&text] { return minify(text); }, 9, 3, false);
  }
  for (const std::string& name : kGraphOperations) {
    if (!ran.contains("BM_" + name)) continue;
    printPairedRatio("BM_" + name + " 200000 / 20000", graphOperation(name, 200000),
                     graphOperation(name, 20000), 5, 3, false, evictCaches);
  }
}

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return -1;
}

// Child mode: read the document, decode it (or only parse it into values) once, and print the
// growth of the resident set's high water mark over the process's size before reading, in KiB.
int measureDecodePeak(const char* path, bool parseOnly) {
  const long before = statusKiB("VmRSS:");
  // Read straight into a string of the file's size: a stream buffer and its copy would count
  // twice the text into the peak.
  std::string text;
  {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    text.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
  }
  if (parseOnly) {
    const Value value = parseJson(text);
    benchmark::DoNotOptimize(value.isMap());
  } else {
    const Notebook notebook = Notebook::decode(text);
    benchmark::DoNotOptimize(notebook.revisionCount());
  }
  std::cout << statusKiB("VmHWM:") - before << "\n";
  return 0;
}

long childPeakKiB(const char* self, const char* mode, const char* path) {
  const std::string command = std::string("'") + self + "' " + mode + " " + path;
  long peakKiB = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%ld", &peakKiB) != 1) peakKiB = -1;
    pclose(pipe);
  }
  return peakKiB;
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
  const double documentKiB = static_cast<double>(largeDocument().size()) / 1024.0;
  for (const char* mode : {"--decode-peak", "--parse-peak"}) {
    const long peakKiB = childPeakKiB(self, mode, path);
    std::printf("peak memory (text included) of one %s: %.1f MiB for a %.1f MiB document (%.2fx)\n",
                std::string(mode) == "--decode-peak" ? "decode" : "parse into values",
                static_cast<double>(peakKiB) / 1024.0, documentKiB / 1024.0,
                static_cast<double>(peakKiB) / documentKiB);
  }
  std::remove(path);
}

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  if (argc == 3 &&
      (std::string(argv[1]) == "--decode-peak" || std::string(argv[1]) == "--parse-peak")) {
    return pelmora::measureDecodePeak(argv[2], std::string(argv[1]) == "--parse-peak");
  }
  for (const std::string& name : pelmora::kGraphOperations) {
    benchmark::RegisterBenchmark(("BM_" + name).c_str(), pelmora::BM_Graph, name)
        ->Arg(20000)
        ->Arg(200000)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  pelmora::SelectionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  pelmora::printRatios(reporter.ran);
  if (reporter.ran.contains("BM_NotebookDecode")) pelmora::reportDecodePeak(argv[0]);
  benchmark::Shutdown();
  return 0;
}
