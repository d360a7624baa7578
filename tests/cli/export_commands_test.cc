// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cli/cli_runner.h"

namespace pelmora::testing {
namespace {

class ExportCommandsTest : public ::testing::Test {
 protected:
  ExportCommandsTest() {
    std::string pattern = std::filesystem::temp_directory_path() / "pelmora-cli-XXXXXX";
    _dir = mkdtemp(pattern.data());
  }
  ~ExportCommandsTest() override { std::filesystem::remove_all(_dir); }
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = _dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::filesystem::path _dir;
};

const std::string taskJson =
    R"({"section":"task","title":"Pay rent; now","body":"","dueDate":"2024-03-09"})";

TEST_F(ExportCommandsTest, Ics) {
  const std::string data = write("task.json", taskJson);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string inOut;  // expected within standard output
    std::string err;    // expected standard error, when status is 1
  };
  const Case cases[] = {
      {"file", {"ics", data, "entry-1"}, "", 0, "SUMMARY:Pay rent\\; now\r\n", ""},
      {"standard input",
       {"ics", "-", "entry-1"},
       taskJson,
       0,
       "DTSTART;VALUE=DATE:20240309\r\n",
       ""},
      {"a note",
       {"ics", "-", "entry-1"},
       R"({"section":"note","title":"T","dueDate":"2024-03-09"})",
       1,
       "",
       "Format: A task, title, identity and due date are required\n"},
      {"not an object", {"ics", "-", "entry-1"}, "[]", 1, "", "Format: Expected a JSON object\n"},
      {"missing identity", {"ics", data}, "", 2, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = runCli(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_TRUE(r.out.starts_with("BEGIN:VCALENDAR\r\n"));
      EXPECT_TRUE(r.out.ends_with("END:VCALENDAR\r\n"));
      EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
    }
    if (c.status == 1) {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

TEST_F(ExportCommandsTest, IcsName) {
  const CliResult r = runCli({"ics-name", "a/b:c?"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "pelmora-a_b_c_.ics\n");
}

TEST_F(ExportCommandsTest, Recipe) {
  const std::string recipe =
      write("r.txt",
            "\xEF\xBB\xBFPancakes\r\nServings: 4\r\nIngredients: flour\r\nmilk\r\n"
            "Preparation\r\nMix.\r\n");
  CliResult r = runCli({"recipe", recipe});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            R"({"title":"Pancakes","servings":"Servings: 4","ingredients":["flour","milk"],)"
            R"("preparation":"Mix.","source":"Pancakes\r\nServings: 4\r\nIngredients: flour\r\n)"
            R"(milk\r\nPreparation\r\nMix.\r\n"})"
            "\n");

  r = runCli({"recipe", write("r.md", "x")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Format: Unsupported recipe text file\n");
  r = runCli({"recipe", write("blank.txt", " \n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Format: No readable recipe text\n");
}

}  // namespace
}  // namespace pelmora::testing
