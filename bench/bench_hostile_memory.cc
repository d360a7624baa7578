// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory of the companion on hostile input: each case prepares its files in a profile of
// its own, runs the bundle's pelmora-cli once and reports the child's peak resident size
// (peak_MiB) beside the size of the hostile input (input_MiB). Every outside input should cost
// at most about ten times its size; the wall time is reported too.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/models/ids.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  int status = -1;
  long peakKiB = 0;
  double seconds = 0;
};

// Runs pelmora-cli with `args` on the profile `dataHome`, its output thrown away.
Run runCli(const fs::path& dataHome, const std::vector<std::string>& args) {
  const std::string binary = std::string(PELMORA_BUNDLE_DIR) + "/pelmora-cli";
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string env = "XDG_DATA_HOME=" + dataHome.string();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::putenv(const_cast<char*>(env.c_str()));
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakKiB = usage.ru_maxrss;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

void spit(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary) << content;
}

// A list of zeros that makes `text` about `bytes` long once `tail` follows it.
std::string padded(std::string head, const std::string& tail, std::size_t bytes) {
  head += "0";
  while (head.size() + 2 + tail.size() <= bytes) head += ",0";
  return head + tail;
}

class Profile {
 public:
  Profile() {
    std::string pattern = (fs::temp_directory_path() / "pelmora-hostile-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    _root = pattern;
  }
  ~Profile() { fs::remove_all(_root); }
  const fs::path& root() const { return _root; }
  fs::path workspace() const { return _root / "app.tarvo.pelmora/pelmora/workspace.json"; }

 private:
  fs::path _root;
};

void report(benchmark::State& state, const Run& run, std::size_t inputBytes) {
  state.counters["peak_MiB"] = double(run.peakKiB) / 1024.0;
  state.counters["input_MiB"] = double(inputBytes) / (1024.0 * 1024.0);
  state.counters["exit"] = run.status;
  state.SetIterationTime(run.seconds);
}

// `packets` hostile packets of 32 MiB each (valid hash and ready marker), a list of zeros in the
// packet notebook's metadata, read by `sync`.
void BM_SyncHostilePackets(benchmark::State& state) {
  const auto packets = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Profile profile;
    const fs::path shared = profile.root() / "shared";
    fs::create_directory(shared);
    runCli(profile.root(), {"add", "--section", "note", "--title", "mine"});
    runCli(profile.root(), {"connect", shared.string()});
    std::ifstream markerFile(shared / "pelmora-workspace.json");
    std::string marker((std::istreambuf_iterator<char>(markerFile)), {});
    const std::size_t at = marker.find("\"id\":\"") + 6;
    const std::string id = marker.substr(at, 36);
    for (int i = 0; i < packets; ++i) {
      const std::string text = padded(R"({"notebook":{"format":"app.tarvo.pelmora","pad":[)",
                                      R"(],"revisions":[],"version":2},"workspace":")" + id + "\"}",
                                      33'554'432 - 64 * i);
      const std::string hash = pelmora::sha256Hex(text);
      const std::string uuid = pelmora::newUuid();
      spit(shared / ("pm-data-" + hash + "-" + uuid + ".json"), text);
      spit(shared / ("pm-ready-" + hash + "-" + uuid + ".json"), "");
    }
    state.ResumeTiming();
    const Run run = runCli(profile.root(), {"sync"});
    report(state, run, std::size_t(packets) * 33'554'432);
  }
}
BENCHMARK(BM_SyncHostilePackets)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A 32 MiB packet of short texts, which keeps within the parse budget and so is decoded, merged
// and refused only later: the most an accepted parse leads to.
void BM_SyncPacketWithinBudget(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Profile profile;
    const fs::path shared = profile.root() / "shared";
    fs::create_directory(shared);
    runCli(profile.root(), {"add", "--section", "note", "--title", "mine"});
    runCli(profile.root(), {"connect", shared.string()});
    std::ifstream markerFile(shared / "pelmora-workspace.json");
    std::string marker((std::istreambuf_iterator<char>(markerFile)), {});
    const std::string id = marker.substr(marker.find("\"id\":\"") + 6, 36);
    std::string text = R"({"notebook":{"format":"app.tarvo.pelmora","pad":[)";
    const std::string tail = R"(],"revisions":[],"version":2},"workspace":")" + id + "\"}";
    const std::string piece = "\"abcdefghijklmnop\"";
    text += piece;
    while (text.size() + piece.size() + 1 + tail.size() <= 33'554'432) text += "," + piece;
    text += tail;
    const std::string hash = pelmora::sha256Hex(text);
    const std::string uuid = pelmora::newUuid();
    spit(shared / ("pm-data-" + hash + "-" + uuid + ".json"), text);
    spit(shared / ("pm-ready-" + hash + "-" + uuid + ".json"), "");
    const std::size_t size = text.size();
    std::string().swap(text);
    state.ResumeTiming();
    report(state, runCli(profile.root(), {"sync"}), size);
  }
}
BENCHMARK(BM_SyncPacketWithinBudget)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 100 MB backup file to import.
void BM_ImportBackup100MB(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Profile profile;
    runCli(profile.root(), {"add", "--section", "note", "--title", "mine"});
    const fs::path backup = profile.root() / "backup.json";
    std::string text = padded(R"({"format":"app.tarvo.pelmora","pad":[)",
                              R"(],"revisions":[],"version":2})", 100'000'000);
    spit(backup, text);
    const std::size_t size = text.size();
    std::string().swap(text);  // the child would start with this process's memory
    state.ResumeTiming();
    report(state, runCli(profile.root(), {"import-backup", backup.string()}), size);
  }
}
BENCHMARK(BM_ImportBackup100MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 100 MB workspace.json read by `status`.
void BM_StatusOnWorkspace100MB(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Profile profile;
    runCli(profile.root(), {"add", "--section", "note", "--title", "mine"});
    std::string text =
        padded(R"({"credential":null,"notebook":{"format":"app.tarvo.pelmora","pad":[)",
               R"(],"revisions":[],"version":2},"workspaceId":null})", 100'000'000);
    spit(profile.workspace(), text);
    const std::size_t size = text.size();
    std::string().swap(text);
    state.ResumeTiming();
    report(state, runCli(profile.root(), {"status"}), size);
  }
}
BENCHMARK(BM_StatusOnWorkspace100MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 32 MiB workspace.json of short texts, which is within every limit and loads.
void BM_StatusOnWorkspaceWithinBudget(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Profile profile;
    runCli(profile.root(), {"add", "--section", "note", "--title", "mine"});
    std::string text = R"({"credential":null,"notebook":{"format":"app.tarvo.pelmora","pad":[)";
    const std::string tail = R"(],"revisions":[],"version":2},"workspaceId":null})";
    const std::string piece = "\"abcdefghijklmnop\"";
    text += piece;
    while (text.size() + piece.size() + 1 + tail.size() <= 33'554'432) text += "," + piece;
    text += tail;
    spit(profile.workspace(), text);
    const std::size_t size = text.size();
    std::string().swap(text);
    state.ResumeTiming();
    report(state, runCli(profile.root(), {"status"}), size);
  }
}
BENCHMARK(BM_StatusOnWorkspaceWithinBudget)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                   std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 | std::uint8_t(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += alphabet[(n >> k) & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void pngChunk(std::string& png, const char* kind, const std::string& data) {
  const auto be = [&](std::uint32_t v) {
    for (int k = 24; k >= 0; k -= 8) png += char((v >> k) & 0xff);
  };
  be(std::uint32_t(data.size()));
  const std::string body = std::string(kind, 4) + data;
  png += body;
  be(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A grey PNG of side × side zero pixels: a few hundred kilobytes for 20000 × 20000.
std::string bombPng(std::uint32_t side) {
  z_stream z{};
  deflateInit(&z, 9);
  const std::string row(side + 1, '\0');
  std::string idat;
  std::vector<unsigned char> out(1 << 16);
  for (std::uint32_t y = 0; y <= side; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = y < side ? uInt(row.size()) : 0;
    const int flush = y < side ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, flush);
      idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string header;
  for (std::uint32_t v : {side, side}) {
    for (int k = 24; k >= 0; k -= 8) header += char((v >> k) & 0xff);
  }
  header += std::string{8, 0, 0, 0, 0};
  std::string png = "\x89PNG\r\n\x1a\n";
  pngChunk(png, "IHDR", header);
  pngChunk(png, "IDAT", idat);
  pngChunk(png, "IEND", "");
  return png;
}

// A PNG of 20000 × 20000 pixels in an entry rendered by `pdf`.
void BM_PdfOfAHugePicture(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Profile profile;
    std::string png = bombPng(20000);
    const std::string hash = pelmora::sha256Hex(png);
    spit(profile.root() / "blobs.json", "{\"" + hash + "\":\"" + base64(png) + "\"}");
    spit(profile.root() / "note.json",
         R"({"id":"n1","section":"note","title":"Big","body":"","done":false,"tags":[],)"
         R"("attachments":[{"hash":")" +
             hash + R"(","name":"big.png","mime":"image/png","size":)" +
             std::to_string(png.size()) + "}]}");
    const std::size_t size = png.size();
    std::string().swap(png);
    state.ResumeTiming();
    const Run run = runCli(profile.root(), {"pdf", (profile.root() / "note.json").string(),
                                            (profile.root() / "out.pdf").string(), "--blobs",
                                            (profile.root() / "blobs.json").string()});
    report(state, run, size);
  }
}
BENCHMARK(BM_PdfOfAHugePicture)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
