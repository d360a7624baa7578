// SPDX-License-Identifier: GPL-3.0-or-later
// What the conflicts screen marks as differing between versions, without a display.
#include "app/screens/conflicts/version_diff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/models/json.h"
#include "app/models/revision.h"
#include "tests/models/model_fixtures.h"

namespace pelmora {
namespace {

using Words = std::vector<ByteRange>;

struct TextCase {
  const char* name;
  std::string a;
  std::string b;
  TextMarks marksA;
  TextMarks marksB;
};

TEST(VersionDiffTest, MarksChangedLinesAndTheWordsInsideThem) {
  const std::vector<TextCase> cases = {
      {"equal texts", "one\ntwo", "one\ntwo", {}, {}},
      {"a word replaced",
       "the red car",
       "the blue car",
       {{0, Words{{4, 7}}}},
       {{0, Words{{4, 8}}}}},
      // The shorter line lacks nothing: it is marked as changed, with no word of its own marked.
      {"a word inserted", "buy milk today", "buy oat milk today", {{0, {}}}, {{0, Words{{4, 7}}}}},
      {"neighbouring changed words make one mark",
       "one two three",
       "one 2 3 three",
       {{0, Words{{4, 7}}}},
       {{0, Words{{4, 7}}}}},
      {"a line added in the middle", "a\nb\nc", "a\nb\nx\nc", {}, {{2, {}}}},
      {"a line removed at the end", "a\nb\nc", "a\nb", {{2, {}}}, {}},
      {"only the changed one of many lines",
       "keep\nold value\nkeep\nkeep",
       "keep\nnew value\nkeep\nkeep",
       {{1, Words{{0, 3}}}},
       {{1, Words{{0, 3}}}}},
      // A rewritten line shares too little to be compared word by word.
      {"a rewritten line",
       "call the bank about the loan",
       "pick up flowers for Anna",
       {{0, {}}},
       {{0, {}}}},
      // Text without spaces between words is compared character by character.
      {"Japanese", "今日は雨です", "今日は晴れです", {{0, Words{{9, 12}}}}, {{0, Words{{9, 15}}}}},
      {"accented letters stay inside their word",
       "café noir",
       "café crème",
       {{0, Words{{6, 10}}}},
       {{0, Words{{6, 12}}}}},
      {"a checked shopping item",
       "\u2610 Milk\n\u2610 Bread",
       "\u2611 Milk\n\u2610 Bread",
       {{0, Words{{0, 3}}}},
       {{0, Words{{0, 3}}}}},
      {"from empty", "", "new text", {{0, {}}}, {{0, {}}}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [marksA, marksB] = compareTexts(c.a, c.b);
    EXPECT_EQ(marksA, c.marksA);
    EXPECT_EQ(marksB, c.marksB);
  }
}

TEST(VersionDiffTest, LongTextsAreComparedQuicklyAndMarkedWithinBounds) {
  std::string base;
  for (int i = 0; i < 2000; ++i) base += "line " + std::to_string(i) + " of a long body text\n";
  std::string edited = base;
  edited.replace(edited.find("line 1000 of"), 9, "line one thousand");
  const auto [marksA, marksB] = compareTexts(base, edited);
  ASSERT_EQ(marksA.size(), 1u);
  EXPECT_EQ(marksA[0].line, 1000u);
  ASSERT_EQ(marksB.size(), 1u);
  EXPECT_EQ(marksB[0].words, (Words{{5, 17}}));

  // Two long lines with nothing in common: marked whole rather than compared without end.
  std::string left;
  std::string right;
  for (int i = 0; i < 20000; ++i) {
    left += "a" + std::to_string(i) + " ";
    right += "b" + std::to_string(i) + " ";
  }
  const auto started = std::chrono::steady_clock::now();
  const auto [wholeA, wholeB] = compareTexts(left, right);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(wholeA, (TextMarks{{0, {}}}));
  EXPECT_EQ(wholeB, (TextMarks{{0, {}}}));
}

ConflictVersion entry(std::string title, std::string body) {
  ConflictVersion version;
  version.modified = "2024-01-02T10:00:00.000Z";
  version.section = "note";
  version.title = std::move(title);
  version.preview = std::move(body);
  return version;
}

TEST(VersionDiffTest, MarksTagsItemsDatesAndFlagsThatDiffer) {
  ConflictVersion a = entry("Trip", "Pack bags");
  ConflictVersion b = a;
  a.tags = {"home", "travel"};
  b.tags = {"travel", "summer"};
  a.dueDate = "2024-05-01";
  b.dueDate = "2024-05-02";
  a.flag = "red";
  b.done = true;
  a.ingredients = {"2 eggs", "100 g flour"};
  b.ingredients = {"3 eggs", "100 g flour"};
  a.attachments = {{"h1", "a.png", "image/png", 1}, {"h2", "b.pdf", "application/pdf", 2}};
  b.attachments = {{"h2", "b.pdf", "application/pdf", 2}};
  b.modified = "2024-01-03T10:00:00.000Z";
  const std::vector<VersionMarks> marks = compareVersions({a, b});
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].tags, (std::vector<std::size_t>{0}));
  EXPECT_EQ(marks[1].tags, (std::vector<std::size_t>{1}));
  EXPECT_EQ(marks[0].ingredients, (TextMarks{{0, Words{{0, 1}}}}));
  EXPECT_EQ(marks[0].attachments, (std::vector<std::size_t>{0}));
  EXPECT_TRUE(marks[1].attachments.empty());
  for (const VersionMarks& m : marks) {
    EXPECT_TRUE(m.dueDate && m.flag && m.done && m.modified);
    EXPECT_FALSE(m.section || m.store || m.subject || m.favorite || m.yield || m.codeLanguage);
    EXPECT_TRUE(m.title.empty() && m.preview.empty());
  }
}

TEST(VersionDiffTest, ThreeVersionsMarkWhatDiffersFromAnyOther) {
  const ConflictVersion a = entry("Plan", "one\ntwo\nthree");
  const ConflictVersion b = entry("Plan", "one\ntwo\nthree");
  const ConflictVersion c = entry("Plan B", "one\n2\nthree");
  const std::vector<VersionMarks> marks = compareVersions({a, b, c});
  // The second line differs between a and c and between b and c, so every version shows it.
  for (const VersionMarks& m : marks) {
    ASSERT_EQ(m.preview.size(), 1u);
    EXPECT_EQ(m.preview[0].line, 1u);
    EXPECT_EQ(m.title.size(), 1u);
  }
  EXPECT_EQ(marks[2].title[0].words, (Words{{5, 6}}));
}

TEST(VersionDiffTest, ADeletionIsComparedWithNothing) {
  ConflictVersion deleted;
  deleted.deleted = true;
  const std::vector<VersionMarks> marks = compareVersions({entry("A", "text"), deleted});
  EXPECT_EQ(marks[0], VersionMarks{});
  EXPECT_EQ(marks[1], VersionMarks{});
}

Revision revisionOf(const std::string& key, Value data) {
  return Revision::parse(Value(testing::record("r1", key, std::move(data))));
}

TEST(VersionDiffTest, ReadsWhatTheCardShowsAndComparesSettingsByLine) {
  ValueMap list = testing::with(testing::validEntry("s1", "Groceries"), "section", "shopping");
  list.set("shoppingItems",
           ValueList{ValueMap{{"id", "i1"}, {"text", "Milk"}, {"checked", true}},
                     ValueMap{{"id", "i2"}, {"text", "Bread"}, {"checked", false}}});
  list.set("shoppingStore", "Market");
  list.set("dueDate", nullptr);
  list.set("flag", "green");
  const ConflictVersion shopping = conflictVersion(revisionOf("item:s1", Value(list)));
  EXPECT_EQ(shopping.preview, "\u2611 Milk\n\u2610 Bread\nBody");
  EXPECT_EQ(shopping.store, "Market");
  EXPECT_FALSE(shopping.dueDate.has_value()) << "null is not set";
  EXPECT_EQ(shopping.flag, "green");

  const ConflictVersion gone = conflictVersion(revisionOf("item:s1", Value(nullptr)));
  EXPECT_TRUE(gone.deleted);

  const ValueMap light{{"language", "de"}, {"theme", "light"}};
  const ValueMap dark{{"language", "de"}, {"theme", "dark"}};
  const ConflictVersion a = conflictVersion(revisionOf("config", Value(light)));
  const ConflictVersion b = conflictVersion(revisionOf("config", Value(dark)));
  EXPECT_TRUE(a.settings);
  EXPECT_EQ(a.settingsJson, "{\n  \"language\": \"de\",\n  \"theme\": \"light\"\n}");
  const std::vector<VersionMarks> marks = compareVersions({a, b});
  EXPECT_EQ(marks[0].settings, (TextMarks{{2, Words{{12, 17}}}}));
  EXPECT_EQ(marks[1].settings, (TextMarks{{2, Words{{12, 16}}}}));
}

TEST(VersionDiffTest, IndentsNestedJsonByTwoSpaces) {
  const Value value(ValueMap{{"colors", ValueMap{{"lightAccent", "A1B2C3"}}},
                             {"customColors", true},
                             {"list", ValueList{1, "tab\there"}},
                             {"empty", ValueMap{}},
                             {"none", ValueList{}},
                             {"ratio", 0.5}});
  EXPECT_EQ(indentedJson(value),
            "{\n"
            "  \"colors\": {\n"
            "    \"lightAccent\": \"A1B2C3\"\n"
            "  },\n"
            "  \"customColors\": true,\n"
            "  \"list\": [\n"
            "    1,\n"
            "    \"tab\\there\"\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"ratio\": 0.5\n"
            "}");
}

}  // namespace
}  // namespace pelmora
