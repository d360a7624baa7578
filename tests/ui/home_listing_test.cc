// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/home/home_listing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/models/model_fixtures.h"

namespace pelmora {
namespace {

using testing::document;
using testing::record;
using testing::validEntry;
using testing::with;

const std::vector<std::string> kDefaultSections = {"note",     "task",   "idea",    "snippet",
                                                   "shopping", "recipe", "homework"};

// An entry of `section` whose modification time orders it: a larger `minute` is newer.
ValueMap entry(const std::string& id, const std::string& section, int minute, ValueMap extra = {}) {
  const std::string time =
      "2024-01-01T10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00.000Z";
  ValueMap data = with(with(validEntry(id, id), "section", section), "modifiedUtc", time);
  for (const auto& [key, value] : extra) data.set(key, value);
  return data;
}

ValueMap revisionOf(const std::string& revision, const ValueMap& data,
                    std::vector<std::string> parents = {}) {
  const std::string& id = data.at("id").asString();
  return record(revision, "item:" + id, data, std::move(parents),
                data.at("modifiedUtc").asString());
}

ValueMap item(const std::string& id, const std::string& text, bool checked = false) {
  return ValueMap{{"id", id}, {"text", text}, {"checked", checked}};
}

// Filters as the screen holds them.
HomeFilters filters(std::string section = "all", std::string query = {},
                    std::optional<std::string> tag = std::nullopt,
                    std::optional<std::string> subject = std::nullopt, bool favorites = false) {
  HomeFilters result;
  result.section = std::move(section);
  result.query = std::move(query);
  result.tagFilter = std::move(tag);
  result.subjectFilter = std::move(subject);
  result.favoritesOnly = favorites;
  return result;
}

std::vector<std::string> titles(const std::vector<HomeEntry>& entries) {
  std::vector<std::string> result;
  for (const HomeEntry& entry : entries) result.push_back(entry.data().at("title").asString());
  return result;
}

// A notebook with one entry of most kinds, a completed task, a completed task in conflict and
// an entry edited on one device and deleted on the other.
Notebook sampleNotebook() {
  const ValueMap conflictedTask = entry("conflicted-task", "task", 9, {{"done", true}});
  const ValueMap edited = entry("edited-deleted", "note", 10);
  const ValueMap deletedBase = entry("edited-deleted", "note", 1);
  return Notebook::decode(document({
      revisionOf("r-note", entry("note", "note", 20, {{"body", "Plain words"}})),
      revisionOf("r-task", entry("open-task", "task", 19)),
      revisionOf("r-done", entry("done-task", "task", 18, {{"done", true}})),
      revisionOf("r-idea", entry("done-idea", "idea", 17, {{"done", true}})),
      revisionOf("r-shop", entry("market", "shopping", 16,
                                 {{"shoppingItems", ValueList{item("1", "Pomegranate"),
                                                              item("2", "Bread", true)}}})),
      revisionOf("r-soup", entry("soup", "recipe", 15,
                                 {{"tags", ValueList{"warm", "quick"}},
                                  {"favorite", true},
                                  {"recipeIngredients", ValueList{"2 Leeks"}}})),
      revisionOf("r-salad", entry("salad", "recipe", 14, {{"tags", ValueList{"cold"}}})),
      revisionOf("r-trip",
                 entry("trip", "travel", 13,
                       {{"travelEvents", ValueList{ValueMap{{"id", "e"},
                                                            {"text", "Day 1"},
                                                            {"checked", false},
                                                            {"date", "2024-05-01"},
                                                            {"body", "Aqueduct walk"}}}}})),
      revisionOf("r-journal", entry("journal", "journal", 12)),
      revisionOf("r-ct0", with(conflictedTask, "done", false)),
      revisionOf("r-ct1", conflictedTask, {"r-ct0"}),
      revisionOf("r-ct2", with(conflictedTask, "title", "other title"), {"r-ct0"}),
      revisionOf("r-ed0", deletedBase),
      // The deletion's id sorts first, so it is the current revision.
      record("a-deleted", "item:edited-deleted", Value(), {"r-ed0"}, "2024-01-01T10:11:00.000Z"),
      revisionOf("z-edited", edited, {"r-ed0"}),
  }));
}

TEST(HomeListingTest, ShowsTheRightEntriesInOrder) {
  const Notebook notebook = sampleNotebook();
  const std::vector<std::string> withTravel = {"note",   "task",   "idea",   "shopping",
                                               "recipe", "travel", "journal"};
  struct Case {
    const char* name;
    std::vector<std::string> sections;
    bool showCompleted;
    HomeFilters filters;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"all, completed hidden unless in conflict, trip and journal hidden on this device",
       kDefaultSections,
       false,
       filters(),
       {"note", "open-task", "market", "soup", "salad", "edited-deleted", "conflicted-task"}},
      {"all with completed",
       kDefaultSections,
       true,
       filters(),
       {"note", "open-task", "done-task", "done-idea", "market", "soup", "salad", "edited-deleted",
        "conflicted-task"}},
      {"tasks", kDefaultSections, false, filters("task"), {"open-task", "conflicted-task"}},
      {"recipe favourites",
       kDefaultSections,
       false,
       filters("recipe", {}, std::nullopt, std::nullopt, true),
       {"soup"}},
      {"recipe tag", kDefaultSections, false, filters("recipe", {}, "cold"), {"salad"}},
      {"search a shopping item", kDefaultSections, false, filters("all", "POMEGRAN"), {"market"}},
      {"search a recipe ingredient", kDefaultSections, false, filters("all", "leek"), {"soup"}},
      {"search a trip row's body", withTravel, false, filters("all", "aqueduct"), {"trip"}},
      {"search within a section", kDefaultSections, false, filters("note", "pomegranate"), {}},
      {"journal category", withTravel, false, filters("journal"), {"journal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomeListing listing;
    listing.update(notebook, c.sections, c.showCompleted);
    EXPECT_EQ(titles(listing.shown(c.filters)), c.expected);
  }
}

TEST(HomeListingTest, ConflictedDeletionShowsTheEditedData) {
  HomeListing listing;
  listing.update(sampleNotebook(), kDefaultSections, false);
  const auto shown = listing.shown(filters("all", "edited-deleted"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].conflicted);
  EXPECT_TRUE(shown[0].revision->deleted());
  EXPECT_EQ(shown[0].revision->id(), "a-deleted");
  EXPECT_EQ(shown[0].shown->id(), "z-edited");
  EXPECT_EQ(shown[0].key(), "item:edited-deleted");
}

TEST(HomeListingTest, DiaryEntriesShowUnderTheJournal) {
  ValueMap diary = entry("secret", "diary", 30, {{"title", ""}, {"body", ""}});
  diary.set("protectedDiary", ValueMap{{"version", 1},
                                       {"algorithm", "AES-256-GCM"},
                                       {"kdf", "PBKDF2-HMAC-SHA256"},
                                       {"iterations", 600000},
                                       {"entryId", "secret"},
                                       {"salt", "c2FsdA=="},
                                       {"nonce", "bm9uY2U="},
                                       {"mac", "bWFj"},
                                       {"ciphertext", "Y2lwaGVy"}});
  const Notebook notebook = Notebook::decode(document(
      {revisionOf("r-diary", diary), revisionOf("r-journal", entry("journal", "journal", 12)),
       revisionOf("r-note", entry("note", "note", 20))}));
  HomeListing listing;
  listing.update(notebook, {"note", "journal"}, false);
  EXPECT_EQ(listing.count("journal"), 2u);
  EXPECT_EQ(listing.count("note"), 1u);
  EXPECT_EQ(listing.count("all"), 3u);
  EXPECT_EQ(listing.shown(filters("journal")).size(), 2u);
  listing.update(notebook, {"note"}, false);
  EXPECT_EQ(titles(listing.shown(filters())), std::vector<std::string>{"note"})
      << "a hidden journal hides the diary too";
}

TEST(HomeListingTest, CountsIncludeCompletedEntries) {
  HomeListing listing;
  listing.update(sampleNotebook(), kDefaultSections, false);
  EXPECT_EQ(listing.count("task"), 3u);
  EXPECT_EQ(listing.count("idea"), 1u);
  EXPECT_EQ(listing.count("all"), 9u);
  EXPECT_EQ(listing.visible().size(), 9u);
}

TEST(HomeListingTest, HomeworkOpenFirstThenByDueDate) {
  const Notebook notebook = Notebook::decode(document({
      revisionOf("1", entry("late", "homework", 1, {{"dueDate", "2024-03-01"}})),
      revisionOf("2", entry("none", "homework", 2, {{"subject", "Art"}})),
      revisionOf("3",
                 entry("soon", "homework", 3, {{"dueDate", "2024-02-01"}, {"subject", "Maths"}})),
      revisionOf("4", entry("done", "homework", 4,
                            {{"dueDate", "2024-01-01"}, {"done", true}, {"subject", "Maths"}})),
      revisionOf("5", entry("blank", "homework", 5, {{"subject", ""}})),
  }));
  HomeListing listing;
  listing.update(notebook, kDefaultSections, true);
  EXPECT_EQ(titles(listing.shown(filters("homework"))),
            (std::vector<std::string>{"soon", "late", "blank", "none", "done"}));
  EXPECT_EQ(listing.homeworkSubjects(), (std::vector<std::string>{"Art", "Maths"}));
  EXPECT_EQ(titles(listing.shown(filters("homework", {}, std::nullopt, "Maths"))),
            (std::vector<std::string>{"soon", "done"}));
  // Everywhere else the newest change comes first.
  EXPECT_EQ(titles(listing.shown(filters())),
            (std::vector<std::string>{"blank", "done", "soon", "none", "late"}));
}

TEST(HomeListingTest, SettleClearsStaleChoices) {
  HomeListing listing;
  listing.update(sampleNotebook(), kDefaultSections, false);
  EXPECT_EQ(listing.recipeTags(), (std::vector<std::string>{"cold", "quick", "warm"}));
  struct Case {
    const char* name;
    HomeFilters given;
    HomeFilters expected;
  };
  const Case cases[] = {
      {"valid choices stay", filters("recipe", "x", "warm", std::nullopt, true),
       filters("recipe", "x", "warm", std::nullopt, true)},
      {"a tag no recipe carries", filters("recipe", {}, "gone"), filters("recipe")},
      {"a subject no homework has", filters("homework", {}, std::nullopt, "Latin"),
       filters("homework")},
      {"a hidden section falls back to the first visible one",
       filters("travel", "kept", "warm", std::nullopt, true), filters("note", "kept")},
      {"all stays", filters(), filters()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listing.settle(c.given), c.expected);
  }
}

TEST(HomeListingTest, NewSnapshotReplacesTheSearchTexts) {
  const ValueMap first = entry("n", "note", 1, {{"body", "apple"}});
  const Notebook before = Notebook::decode(document({revisionOf("r1", first)}));
  const Notebook after = Notebook::decode(
      document({revisionOf("r1", first), revisionOf("r2", with(first, "body", "banana"), {"r1"})}));
  HomeListing listing;
  listing.update(before, kDefaultSections, false);
  EXPECT_EQ(listing.shown(filters("all", "apple")).size(), 1u);
  listing.update(after, kDefaultSections, false);
  EXPECT_TRUE(listing.shown(filters("all", "apple")).empty());
  EXPECT_EQ(listing.shown(filters("all", "banana")).size(), 1u);
}

// Search texts are made by the first search: snapshots taken before it, and entries added
// after it, must still be found.
TEST(HomeListingTest, SearchFindsEntriesListedBeforeAndAfterTheFirstSearch) {
  const ValueMap apple = entry("a", "note", 1, {{"body", "Apple"}});
  const ValueMap pear = entry("p", "note", 2, {{"body", "pear"}});
  HomeListing listing;
  listing.update(Notebook::decode(document({revisionOf("r1", apple)})), kDefaultSections, false);
  listing.update(Notebook::decode(document({revisionOf("r1", apple), revisionOf("r2", pear)})),
                 kDefaultSections, false);
  EXPECT_EQ(listing.shown(filters("all", "APPLE")).size(), 1u);
  const ValueMap plum = entry("q", "note", 3, {{"body", "plum"}});
  listing.update(Notebook::decode(document(
                     {revisionOf("r1", apple), revisionOf("r2", pear), revisionOf("r3", plum)})),
                 kDefaultSections, false);
  EXPECT_EQ(listing.shown(filters("all", "plum")).size(), 1u);
  EXPECT_EQ(listing.shown(filters("all", "apple")).size(), 1u);
  EXPECT_EQ(listing.shown(filters("all", "")).size(), 3u);
}

}  // namespace
}  // namespace pelmora
