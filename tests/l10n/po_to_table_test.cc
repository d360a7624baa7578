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
    "msgid \"\"\n\"Two\\n\"\n\"lines\"\nmsgstr \"\"\n\n"
    "msgid \"{count} file\"\nmsgid_plural \"{count} files\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n";

// A header with the given Plural-Forms value.
std::string headerWith(const std::string& pluralForms) {
  return "msgid \"\"\nmsgstr \"\"\n\"Language: xx\\n\"\n"
         "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
         "\"Plural-Forms: " +
         pluralForms + "\\n\"\n\n";
}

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

TEST_F(PoToTableTest, ReadsPluralFormsAndCompilesThePluralRule) {
  write("xx.po", headerWith("nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && "
                            "(n%100<10 || n%100>=20) ? 1 : 2);") +
                     "msgid \"{count} file\"\n"
                     "msgid_plural \"{count} files\"\n"
                     "msgstr[0] \"{count} plik\"\n"
                     "msgstr[1] \"\"\n\"{count} pliki\"\n"
                     "msgstr[2] \"{count} plików\"\n");
  ASSERT_EQ(run("xx.po"), 0);
  EXPECT_NE(table.find(R"({"{count} file", "{count} files"},)"), std::string::npos) << table;
  EXPECT_NE(table.find(R"("{count} plik",
    "{count} pliki",
    "{count} plików",)"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find(R"({"{count} file", std::span<const std::string_view>(kForms_xx + 0, 3)},)"),
            std::string::npos)
      << table;
  // Fully parenthesised, so that C++ groups the rule as gettext does ("||" inside "&&").
  EXPECT_NE(table.find("std::size_t pluralForm_xx("), std::string::npos) << table;
  EXPECT_NE(table.find("&& (((n % 100u) < 10u) || ((n % 100u) >= 20u))) ? std::size_t(1u)"),
            std::string::npos)
      << table;
  EXPECT_EQ(table.find("\"Two\\nlines\", std::span"), std::string::npos);

  // Without any translation the entry is left out, and the language falls back to English.
  write("xx.po", kHeader +
                     "msgid \"{count} file\"\nmsgid_plural \"{count} files\"\n"
                     "msgstr[0] \"\"\nmsgstr[1] \"\"\n");
  ASSERT_EQ(run("xx.po"), 0);
  EXPECT_EQ(table.find("kForms_xx + 0"), std::string::npos) << table;
}

TEST_F(PoToTableTest, RefusesPluralFormsThatDoNotFitTheLanguagesRule) {
  const std::string entry =
      "msgid \"{count} file\"\nmsgid_plural \"{count} files\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\n";
  const std::pair<const char*, std::string> cases[] = {
      {"fewer forms than the rule has", headerWith("nplurals=3; plural=n%3;") + entry},
      {"a form left empty", kHeader + "msgid \"{count} file\"\nmsgid_plural \"{count} files\"\n"
                                      "msgstr[0] \"a\"\nmsgstr[1] \"\"\n"},
      {"a gap in the forms", kHeader + "msgid \"{count} file\"\nmsgid_plural \"{count} files\"\n"
                                       "msgstr[0] \"a\"\nmsgstr[2] \"b\"\n"},
      {"no Plural-Forms header",
       "msgid \"\"\nmsgstr \"Language: xx\\nContent-Type: text/plain; charset=UTF-8\\n\"\n\n" +
           entry},
      {"a rule that picks a form past nplurals", headerWith("nplurals=2; plural=n%3;") + entry},
      {"a rule with what gettext does not allow", headerWith("nplurals=2; plural=abs(n);") + entry},
      {"a rule that divides by zero", headerWith("nplurals=2; plural=n/0;") + entry},
      {"an unfinished rule", headerWith("nplurals=2; plural=(n != 1;") + entry},
      {"another plural than the template's",
       kHeader + "msgid \"{count} file\"\nmsgid_plural \"{count} folders\"\n"
                 "msgstr[0] \"a\"\nmsgstr[1] \"b\"\n"},
      {"a plural where the template has none",
       kHeader + "msgid \"Save\"\nmsgid_plural \"Saves\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\n"},
      {"a single form where the template has a plural",
       kHeader + "msgid \"{count} file\"\nmsgstr \"a\"\n"},
      {"msgstr[n] without msgid_plural", kHeader + "msgid \"Save\"\nmsgstr[0] \"a\"\n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    write("xx.po", text);
    EXPECT_NE(run("xx.po"), 0);
  }
}

}  // namespace
}  // namespace pelmora
