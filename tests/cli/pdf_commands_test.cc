// SPDX-License-Identifier: GPL-3.0-or-later
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/cli_runner.h"

namespace pelmora::testing {
namespace {

class PdfCommandsTest : public ::testing::Test {
 protected:
  PdfCommandsTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-pdf-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
  }
  ~PdfCommandsTest() override { std::filesystem::remove_all(dir); }

  std::string file(const std::string& name, const std::string& content) const {
    const auto path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::string tool(const std::string& command) {
    gchar* out = nullptr;
    gint status = 0;
    EXPECT_TRUE(g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr));
    std::string text = out ? out : "";
    g_free(out);
    return text;
  }

  std::filesystem::path dir;
};

constexpr const char* kTask =
    R"({"id":"t1","section":"task","title":"Pay rent","body":"before the 3rd\n今日",)"
    R"("done":false,"tags":[],"createdUtc":"2024-05-01T00:00:00Z",)"
    R"("modifiedUtc":"2024-05-01T00:00:00Z","dueDate":"2024-05-03"})";

TEST_F(PdfCommandsTest, RendersAnEntryFileInTheChosenLanguage) {
  const std::string data = file("task.json", kTask);
  const std::string out = (dir / "task.pdf").string();
  const CliResult r = runCli({"pdf", data, out, "--language", "zh-Hant"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = tool("pdftotext -layout " + out + " -");
  for (const char* expected : {"Pay rent", "Tasks", "Due on: 2024-05-03", "Open", "before the 3rd",
                               "今日", "pelmora · 1 / 1"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_NE(tool("pdffonts " + out).find("NotoSansCJKtc-Regular"), std::string::npos);
  EXPECT_NE(tool("pdfinfo " + out).find("Pay rent"), std::string::npos);
}

TEST_F(PdfCommandsTest, TakesPicturesFromTheBlobsFile) {
  // A 1 × 1 PNG and its SHA-256.
  const std::string png =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/"
      "iZk9HQAAAABJRU5ErkJggg==";
  const std::string hash =
      tool("sh -c \"printf %s " + png + " | base64 -d | sha256sum\"").substr(0, 64);
  const std::string data = file(
      "note.json", R"({"id":"n1","section":"note","title":"Dot","body":"","done":false,"tags":[],)"
                   R"("attachments":[{"hash":")" +
                       hash + R"(","name":"dot.png","mime":"image/png","size":70}]})");
  const std::string out = (dir / "note.pdf").string();
  const CliResult missing = runCli({"pdf", data, out});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Missing image"), std::string::npos) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(out));

  const std::string blobs = file("blobs.json", "{\"" + hash + "\":\"" + png + "\"}");
  const CliResult r = runCli({"pdf", data, out, "--blobs", blobs});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(tool("pdfimages -list " + out).find(" image "), std::string::npos);
  EXPECT_NE(tool("pdftotext " + out + " -").find("dot.png"), std::string::npos);
}

// A PNG of a few hundred kilobytes that declares 20000 × 20000 pixels is refused by its header:
// nothing the size of the picture is ever allocated (the decoder would take 1.2 GB for it).
TEST_F(PdfCommandsTest, APictureOfTooManyPixelsIsRefusedBeforeItIsDecoded) {
  const std::string script = R"(
import zlib, struct, hashlib, base64, json, sys
side = 20000
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
packer = zlib.compressobj(9)
row = bytes(side + 1)
idat = b''.join(packer.compress(row) for _ in range(side)) + packer.flush()
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 0, 0, 0, 0))
       + chunk(b'IDAT', idat) + chunk(b'IEND', b''))
digest = hashlib.sha256(png).hexdigest()
folder = sys.argv[1]
json.dump({digest: base64.b64encode(png).decode()}, open(folder + '/blobs.json', 'w'))
json.dump({'id': 'n1', 'section': 'note', 'title': 'Big', 'body': '', 'done': False, 'tags': [],
           'attachments': [{'hash': digest, 'name': 'big.png', 'mime': 'image/png',
                            'size': len(png)}]}, open(folder + '/note.json', 'w'))
)";
  const std::string generator = file("make_png.py", script);
  tool("python3 " + generator + " " + dir.string());
  ASSERT_TRUE(std::filesystem::exists(dir / "note.json"));
  const std::string out = (dir / "big.pdf").string();
  const CliResult r =
      runCli({"pdf", (dir / "note.json").string(), out, "--blobs", (dir / "blobs.json").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Format: Missing image\n");
  EXPECT_FALSE(std::filesystem::exists(out));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers' shadow memory would count as the program's own.
  struct rusage usage {};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 300L * 1024) << "kilobytes at the peak of the largest child";
#endif
}

TEST_F(PdfCommandsTest, RefusesWrongUseAndSealedEntries) {
  const std::string out = (dir / "x.pdf").string();
  const std::string diary = file(
      "diary.json", R"({"id":"d","section":"diary","title":"","body":"","done":false,"tags":[],)"
                    R"("protectedDiary":{"version":1}})");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"pdf", diary}, 2, "missing arguments"},
      {{"pdf", diary, out, "--language"}, 2, "--language needs a value"},
      {{"pdf", diary, out, "--colour", "red"}, 2, "unknown option --colour"},
      {{"export-pdf", "item:x", out, "--blobs", "b.json"}, 2, "unknown option --blobs"},
      {{"pdf", diary, out}, 1, "Unlock before export"},
      {{"pdf", file("bad.json", "[1]"), out}, 1, "Expected a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(PdfCommandsTest, ExportsOnlyEntriesOfTheWorkspace) {
  const std::string out = (dir / "x.pdf").string();
  const CliResult r =
      runCli({"export-pdf", "item:absent", out}, "", {"XDG_DATA_HOME=" + dir.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unknown entry"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace pelmora::testing
