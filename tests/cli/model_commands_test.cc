// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/cli/cli_runner.h"

namespace pelmora::testing {
namespace {

std::string fixture(const std::string& name) {
  return std::string(PELMORA_TEST_DATA_DIR) + "/models/" + name;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(ModelCommandsTest, CanonicalFromStandardInput) {
  const CliResult r = runCli({"canonical", "-"}, R"({ "b": 1, "a": [1.0, "\u00e9\n", 1e21] })");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"a\":[1.0,\"\u00e9\\n\",1e+21],\"b\":1}\n");
}

TEST(ModelCommandsTest, CheckAndInspectANotebook) {
  const CliResult check = runCli({"check", fixture("notebook.json")});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "{\"revisions\":5,\"entries\":2,\"conflicts\":1,\"blobs\":1}\n");

  const CliResult inspect = runCli({"inspect", "-"}, readFile(fixture("notebook.json")));
  EXPECT_EQ(inspect.status, 0) << inspect.err;
  EXPECT_EQ(inspect.out,
            R"({"config":{"colors":{"darkAccent":"A1B2C3"},"customColors":true,"language":"en",)"
            R"("theme":"dark"},"conflicts":["item:b2"],"heads":{"config":)"
            R"(["0b6f1c2e-4a57-4c1e-9a63-2f1d7e8a9b01"],"item:a1":)"
            R"(["1c7e2d3f-5b68-4d2f-8b74-3e2f8f9bac12"],"item:b2":)"
            R"(["3e9a4f5b-7d8a-4f4b-8d96-5a4bab1cde34","4fab5a6c-8e9b-405c-9ea7-6b5cbc2def45"]},)"
            R"("items":["3e9a4f5b-7d8a-4f4b-8d96-5a4bab1cde34",)"
            R"("1c7e2d3f-5b68-4d2f-8b74-3e2f8f9bac12"],"shoppingSuggestions":["Socks"]})"
            "\n");
}

TEST(ModelCommandsTest, ImportAndMerge) {
  const CliResult legacy = runCli({"import", fixture("legacy.json")});
  ASSERT_EQ(legacy.status, 0) << legacy.err;
  EXPECT_EQ(legacy.out.back(), '\n');
  EXPECT_NE(legacy.out.find("\"legacyMetadata\":{\"exportedAt\":\"2020-05-01\"}"),
            std::string::npos);
  // The imported document imports again to the same text.
  const CliResult again = runCli({"import", "-"}, legacy.out);
  EXPECT_EQ(again.out, legacy.out);

  const CliResult merged =
      runCli({"merge", fixture("notebook.json"), fixture("legacy.json"), fixture("legacy.json")});
  ASSERT_EQ(merged.status, 0) << merged.err;
  const CliResult check = runCli({"check", "-"}, merged.out);
  EXPECT_EQ(check.out, "{\"revisions\":9,\"entries\":6,\"conflicts\":1,\"blobs\":1}\n");
}

TEST(ModelCommandsTest, FailuresAndUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"canonical", "-"}, "{", 1, "Format: Invalid JSON\n"},
      {{"check", "-"}, R"({"format":"x"})", 1, "Format: Unknown pelmora format\n"},
      {{"import", "-"}, R"({"version":1,"items":[{"id":""}]})", 1, "Format: Invalid note\n"},
      {{"merge", fixture("notebook.json"), "-"},
       R"({"format":"app.tarvo.pelmora","version":2,"revisions":[],"exportedBy":1})",
       1,
       "Format: Unknown metadata differs; merge refused\n"},
      {{"inspect", "/nonexistent/file.json"}, "", 1, ""},
      {{"merge", fixture("notebook.json")}, "", 2, ""},
      {{"check"}, "", 2, ""},
      {{"canonical", "a", "b"}, "", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    const CliResult r = runCli(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.empty()) << r.out;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
}  // namespace pelmora::testing
