// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the build's catalogue generator on small catalogues written to a temporary folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

const std::string kHeader =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Language: xx\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n\n";

const std::string kTemplate =
    "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
    "msgid \"Save\"\nmsgstr \"\"\n\n"
    "msgid \"\"\n\"Two\\n\"\n\"lines\"\nmsgstr \"\"\n";

class PoToTableTest : public testing::Test {
 protected:
  void SetUp() override {
    _dir =
        fs::temp_directory_path() / ("l10n-po-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(_dir);
    write("template.pot", kTemplate);
  }
  void TearDown() override { fs::remove_all(_dir); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(_dir / name, std::ios::binary) << text;
  }

  // Runs the generator; answers its exit status and leaves its output in `table`.
  int run(const std::string& catalogue) {
    const std::string command =
        std::string(PELMORA_PYTHON) + " " + PELMORA_SOURCE_DIR +
        "/tools/po_to_table.py --template '" + (_dir / "template.pot").string() + "' --output '" +
        (_dir / "table.cc").string() + "' '" + (_dir / catalogue).string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    std::ifstream in(_dir / "table.cc");
    std::stringstream text;
    text << in.rdbuf();
    table = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path _dir;
  std::string table;
};

TEST_F(PoToTableTest, ReadsMultiLineStringsEscapesAndSkipsFuzzyAndObsoleteEntries) {
  write("xx.po", kHeader +
                     "#: somewhere.cc:1\n"
                     "msgid \"Save\"\n"
                     "msgstr \"Sp\\\"ei\\\\chern\\t!\"\n\n"
                     "msgid \"\"\n\"Two\\n\"\n\"lines\"\n"
                     "msgstr \"\"\n\"Zwei\\n\"\n\"Zeilen\"\n\n"
                     "#, fuzzy\nmsgid \"Fuzzy\"\nmsgstr \"Unsicher\"\n\n"
                     "#~ msgid \"Old\"\n#~ msgstr \"Alt\"\n\n"
                     "msgid \"Empty\"\nmsgstr \"\"\n");
  ASSERT_EQ(run("xx.po"), 0);
  EXPECT_NE(table.find(R"({"Save", "Sp\"ei\\chern\t!"},)"), std::string::npos) << table;
  EXPECT_NE(table.find(R"({"Two\nlines", "Zwei\nZeilen"},)"), std::string::npos) << table;
  EXPECT_EQ(table.find("Unsicher"), std::string::npos);
  EXPECT_EQ(table.find("Alt"), std::string::npos);
  EXPECT_EQ(table.find("\"Empty\""), std::string::npos) << "an empty msgstr is no translation";
  // Rows sort by UTF-8 bytes, so "Save" comes before "Two\nlines".
  EXPECT_LT(table.find(R"({"Save")"), table.find(R"({"Two\n)"));
}

TEST_F(PoToTableTest, RefusesWhatTheTableCannotHold) {
  const std::pair<const char*, std::string> cases[] = {
      {"message context", kHeader + "msgctxt \"menu\"\nmsgid \"Save\"\nmsgstr \"S\"\n"},
      {"plural forms", kHeader + "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"c\"\n"},
      {"unterminated string", kHeader + "msgid \"Save\nmsgstr \"S\"\n"},
      {"unknown escape", kHeader + "msgid \"Save\"\nmsgstr \"\\q\"\n"},
      {"duplicate msgid",
       kHeader + "msgid \"Save\"\nmsgstr \"A\"\n\nmsgid \"Save\"\nmsgstr \"B\"\n"},
      {"msgid without msgstr", kHeader + "msgid \"Save\"\n"},
      {"stray text", kHeader + "msgid \"Save\"\nmsgstr \"S\"\nwhatever\n"},
      {"missing header", "msgid \"Save\"\nmsgstr \"S\"\n"},
      {"wrong language",
       "msgid \"\"\nmsgstr \"Language: de\\nContent-Type: text/plain; "
       "charset=UTF-8\\n\"\n"},
      {"not UTF-8",
       "msgid \"\"\nmsgstr \"Language: xx\\nContent-Type: text/plain; "
       "charset=ISO-8859-1\\n\"\n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    write("xx.po", text);
    EXPECT_NE(run("xx.po"), 0);
  }
}

}  // namespace
}  // namespace pelmora
