// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/legacy_import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/models/notebook.h"
#include "tests/models/model_fixtures.h"

namespace pelmora::testing {
namespace {

std::string legacyFixture() {
  std::ifstream in(std::string(PELMORA_TEST_DATA_DIR) + "/models/legacy.json", std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

const ValueMap& dataOf(const Notebook& notebook, const std::string& id) {
  return notebook.current("item:" + id)->data().asMap();
}

TEST(LegacyImportTest, ConvertsItemsWithStableIds) {
  const Notebook notebook = Notebook::importText(legacyFixture());
  ASSERT_EQ(notebook.revisionCount(), 4u);
  // The id is the digest of the converted entry's canonical text, computed independently.
  const RevisionPtr n1 = notebook.current("item:n1");
  EXPECT_EQ(n1->id(), "legacy-c59cb0d94093ca6baec6010a363ec636f20fbf4cbf0ded3342501249d2289422");
  EXPECT_EQ(n1->modified(), "2020-01-02T10:00:00Z");
  EXPECT_TRUE(n1->parents().empty());
  EXPECT_EQ(
      canonical(n1->data()),
      R"({"Priority":3,"body":"","createdUtc":"2020-01-01T10:00:00Z","done":true,"id":"n1",)"
      R"("modifiedUtc":"2020-01-02T10:00:00Z","section":"task","tags":[],"title":"Buy milk"})");

  EXPECT_EQ(dataOf(notebook, "n2").at("section").asString(), "note");
  EXPECT_EQ(dataOf(notebook, "n2").at("legacySection").asString(), "Shopping Lists");
  EXPECT_EQ(dataOf(notebook, "n4").at("section").asString(), "note");
  EXPECT_FALSE(dataOf(notebook, "n4").contains("legacySection"));
  EXPECT_EQ(canonical(Value(notebook.metadata())),
            R"({"legacyMetadata":{"exportedAt":"2020-05-01"}})");

  // Importing again, or on another device, yields the same revisions: merging adds nothing.
  const Notebook again = Notebook::importText(legacyFixture());
  EXPECT_TRUE(again.sameContent(notebook));
  EXPECT_TRUE(notebook.merge(again).sameContent(notebook));
  EXPECT_TRUE(Notebook::decode(notebook.encode()).sameContent(notebook));
}

TEST(LegacyImportTest, DiaryItemsBecomeJournalEntries) {
  // Legacy diary items were never encrypted; as diary entries they could never be stored.
  const Notebook notebook = Notebook::importText(legacyFixture());
  const ValueMap& n3 = dataOf(notebook, "n3");
  EXPECT_EQ(n3.at("section").asString(), "journal");
  EXPECT_EQ(n3.at("legacySection").asString(), "DIARY");
  EXPECT_EQ(n3.at("title").asString(), "Dear diary");
}

TEST(LegacyImportTest, SectionNames) {
  struct Case {
    Value section;
    std::string expected;
    bool kept;  // the original text kept under "legacySection"
  };
  const Case cases[] = {{"Recipes", "recipe", false},
                        {"TRAVEL", "travel", false},
                        {"packings", "packing", false},
                        {"notes", "note", false},
                        {"Tasks", "task", false},
                        {"Tass", "note", true},
                        {"Diary", "journal", true},
                        {"diaries", "note", true},
                        {5, "note", true},
                        {"", "note", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(canonical(c.section));
    const ValueMap entry = convertLegacyItem(ValueMap{{"id", "x"}, {"section", c.section}});
    EXPECT_EQ(entry.at("section").asString(), c.expected);
    ASSERT_EQ(entry.contains("legacySection"), c.kept);
    if (c.kept) {
      EXPECT_EQ(entry.at("legacySection"), c.section);
    }
  }
  EXPECT_FALSE(convertLegacyItem(ValueMap{{"id", "x"}}).contains("legacySection"));
}

TEST(LegacyImportTest, RejectsBadFiles) {
  const std::string item =
      R"({"id":"a","createdUtc":"2020-01-01T00:00:00Z","modifiedUtc":"2020-01-01T00:00:00Z"})";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  std::string huge = R"({"version":1,"items":[]})";
  huge.append(33554433 - huge.size(), ' ');
  const Case cases[] = {
      {"not an object", "5", "Expected a JSON object"},
      {"version 2", R"({"version":2,"items":[]})", "Unsupported legacy format"},
      {"version text", R"({"version":"1","items":[]})", "Unsupported legacy format"},
      {"items not a list", R"({"version":1,"items":{}})", "Unsupported legacy format"},
      {"no items", R"({"version":1})", "Unsupported legacy format"},
      {"capitalised format key is legacy",
       R"({"Format":"app.tarvo.pelmora","version":2,"revisions":[]})", "Unsupported legacy format"},
      {"item not an object", R"({"version":1,"items":[null,[]]})", "Expected a JSON object"},
      {"duplicate item", R"({"version":1,"items":[)" + item + "," + item + "]}", "Duplicate item"},
      {"missing modified time",
       R"({"version":1,"items":[{"id":"a","createdutc":"2020-01-01T00:00:00Z"}]})", "Invalid note"},
      {"bad item field",
       R"({"version":1,"items":[{"id":"a","createdutc":"2020-01-01T00:00:00Z",)"
       R"("modifiedutc":"2020-01-01T00:00:00Z","flag":"black"}]})",
       "Invalid entry details"},
      {"too long", huge, "Document exceeds 32 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatFailure([&] { Notebook::importText(c.text); }), c.message);
  }
  EXPECT_EQ(Notebook::importText(R"({"VERSION":1.0,"iTeMs":[]})").revisionCount(), 0u);
}

TEST(LegacyImportTest, KnownKeysInAnyCaseOtherKeysKept) {
  const ValueMap entry = convertLegacyItem(ValueMap{{"Id", "x"},
                                                    {"TITLE", "T"},
                                                    {"BoDy", "B"},
                                                    {"DONE", true},
                                                    {"Tags", ValueList{"t"}},
                                                    {"CreatedUtc", "2020-01-01"},
                                                    {"MODIFIEDUTC", "2020-01-02"},
                                                    {"ExtraKey", 1}});
  EXPECT_EQ(canonical(Value(entry)),
            R"({"ExtraKey":1,"body":"B","createdUtc":"2020-01-01","done":true,"id":"x",)"
            R"("modifiedUtc":"2020-01-02","section":"note","tags":["t"],"title":"T"})");
}

}  // namespace
}  // namespace pelmora::testing
