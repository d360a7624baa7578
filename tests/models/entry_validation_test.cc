// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/entry_validation.h"

#include <gtest/gtest.h>

#include "tests/models/model_fixtures.h"

namespace pelmora::testing {
namespace {

const std::string kImageHash(64, 'a');
const std::string kPdfHash(64, 'b');

ValueMap attachment(const std::string& hash, const std::string& mime, Value size = 10,
                    Value name = "file") {
  return ValueMap{{"hash", hash}, {"name", std::move(name)}, {"mime", mime}, {"size", size}};
}

ValueMap withAttachments(ValueMap data) {
  return with(
      std::move(data), "attachments",
      ValueList{attachment(kImageHash, "image/png"), attachment(kPdfHash, "application/pdf")});
}

ValueMap row(const std::string& id, Value images = Value()) {
  ValueMap r{{"id", id}, {"text", "Day"}, {"checked", false}, {"date", "2024-05-01"}, {"body", ""}};
  if (!images.isNull()) r.set("images", std::move(images));
  return r;
}

ValueMap envelope(const std::string& entryId = "d1") {
  return ValueMap{{"version", 1},
                  {"algorithm", "AES-256-GCM"},
                  {"kdf", "PBKDF2-HMAC-SHA256"},
                  {"iterations", 600000},
                  {"entryId", entryId},
                  {"salt", "c2FsdA=="},
                  {"nonce", "bm9uY2U="},
                  {"mac", "bWFj"},
                  {"ciphertext", "Y2lwaGVy"}};
}

ValueMap diary() {
  ValueMap d = validEntry("d1", "");
  d.set("section", "diary");
  d.set("body", "");
  d.set("protectedDiary", envelope());
  return d;
}

ValueList blocks(std::size_t count) {
  ValueList list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(ValueMap{{"type", "text"}, {"text", "x"}});
  return list;
}

struct Case {
  const char* name;
  ValueMap data;
  std::string message;  // empty: passes
};

TEST(EntryValidationTest, EveryRuleAndMessage) {
  const ValueMap base = validEntry();
  const Case cases[] = {
      {"valid note", base, ""},
      {"details and content keys all null",
       with(with(with(with(with(with(with(with(with(base, "dueDate", nullptr), "codeLanguage",
                                               nullptr),
                                          "flag", nullptr),
                                     "shoppingStore", nullptr),
                                "subject", nullptr),
                           "recipeYield", nullptr),
                      "recipeIngredients", nullptr),
                 "favorite", nullptr),
            "attachments", nullptr),
       ""},
      {"unknown key kept", with(base, "somethingElse", ValueList{1, 2}), ""},
      // Required keys.
      {"missing id", without(base, "id"), "Invalid note"},
      {"empty id", with(base, "id", ""), "Invalid note"},
      {"title not text", with(base, "title", 3), "Invalid note"},
      {"body missing", without(base, "body"), "Invalid note"},
      {"section not text", with(base, "section", nullptr), "Invalid note"},
      {"done not bool", with(base, "done", 0), "Invalid note"},
      {"tags not texts", with(base, "tags", ValueList{"a", 1}), "Invalid note"},
      {"created not a date-time", with(base, "createdUtc", "yesterday"), "Invalid note"},
      {"modified missing", without(base, "modifiedUtc"), "Invalid note"},
      // Details.
      {"due date 29 Feb leap year", with(base, "dueDate", "2024-02-29"), ""},
      {"due date 29 Feb common year", with(base, "dueDate", "2023-02-29"), "Invalid entry details"},
      {"due date year zero", with(base, "dueDate", "0000-01-01"), "Invalid entry details"},
      {"due date short form", with(base, "dueDate", "2024-2-01"), "Invalid entry details"},
      {"code language not text", with(base, "codeLanguage", 1), "Invalid entry details"},
      {"unknown flag", with(base, "flag", "black"), "Invalid entry details"},
      {"known flag", with(base, "flag", "gray"), ""},
      // Content.
      {"store not text", with(base, "shoppingStore", 1), "Invalid shoppingStore"},
      {"subject not text", with(base, "subject", true), "Invalid subject"},
      {"yield not text", with(base, "recipeYield", 4), "Invalid recipeYield"},
      {"favorite not bool", with(base, "favorite", "yes"), "Invalid favorite"},
      {"ingredients not texts", with(base, "recipeIngredients", ValueList{1}),
       "Invalid recipe ingredients"},
      {"attachments not list", with(base, "attachments", ValueMap{}), "Invalid attachments"},
      {"valid attachments", withAttachments(base), ""},
      {"attachment size too big",
       with(base, "attachments", ValueList{attachment(kImageHash, "image/png", 8388609)}),
       "Invalid attachment reference"},
      {"attachment size 8 MiB",
       with(base, "attachments", ValueList{attachment(kImageHash, "image/png", 8388608)}), ""},
      {"attachment size negative",
       with(base, "attachments", ValueList{attachment(kImageHash, "image/png", -1)}),
       "Invalid attachment reference"},
      {"attachment size not integer",
       with(base, "attachments", ValueList{attachment(kImageHash, "image/png", 1.0)}),
       "Invalid attachment reference"},
      {"attachment hash upper case",
       with(base, "attachments", ValueList{attachment(std::string(64, 'A'), "image/png")}),
       "Invalid attachment reference"},
      {"attachment blank name",
       with(base, "attachments", ValueList{attachment(kImageHash, "image/png", 1, " \t")}),
       "Invalid attachment reference"},
      {"attachment repeated hash",
       with(base, "attachments",
            ValueList{attachment(kImageHash, "image/png"), attachment(kImageHash, "text/plain")}),
       "Invalid attachment reference"},
      {"attachment not a map", with(base, "attachments", ValueList{"x"}),
       "Invalid attachment reference"},
      // Shopping items.
      {"shopping list not list", with(base, "shoppingItems", "milk"), "Invalid shopping list"},
      {"shopping item ok",
       with(base, "shoppingItems",
            ValueList{ValueMap{{"id", "1"}, {"text", "Milk"}, {"checked", true}}}),
       ""},
      {"shopping item blank text",
       with(base, "shoppingItems",
            ValueList{ValueMap{{"id", "1"}, {"text", "   "}, {"checked", false}}}),
       "Invalid shopping item"},
      {"shopping items same id",
       with(base, "shoppingItems",
            ValueList{ValueMap{{"id", "1"}, {"text", "a"}, {"checked", false}},
                      ValueMap{{"id", "1"}, {"text", "b"}, {"checked", false}}}),
       "Invalid shopping item"},
      {"shopping item checked missing",
       with(base, "shoppingItems", ValueList{ValueMap{{"id", "1"}, {"text", "a"}}}),
       "Invalid shopping item"},
      // Journal and trips.
      {"packing base not text", with(base, "packingBase", 1), "Invalid packingBase"},
      {"destination not text", with(base, "destination", ValueList{}), "Invalid destination"},
      {"travel start not text", with(base, "travelStart", 20240101), "Invalid travelStart"},
      {"travel end not text", with(base, "travelEnd", false), "Invalid travelEnd"},
      {"packing kind unknown", with(base, "packingKind", "other"), "Invalid packing kind"},
      {"packing kind trip", with(base, "packingKind", "trip"), ""},
      {"travel date invalid", with(base, "travelStart", "2024-13-01"), "Invalid travel date"},
      {"trip ends before start",
       with(with(base, "travelStart", "2024-05-02"), "travelEnd", "2024-05-01"),
       "Travel ends before it starts"},
      {"trip with empty end", with(with(base, "travelStart", "2024-05-02"), "travelEnd", ""), ""},
      {"rows not list", with(base, "travelEvents", ValueMap{}), "Invalid journal entries"},
      {"row ok", with(base, "travelEvents", ValueList{row("r1")}), ""},
      {"row not a map", with(base, "travelEvents", ValueList{1}), "Invalid journal entry"},
      {"row repeated id", with(base, "travelEvents", ValueList{row("r1"), row("r1")}),
       "Invalid journal entry"},
      {"row bad date", with(base, "travelEvents", ValueList{with(row("r1"), "date", "May")}),
       "Invalid journal entry"},
      {"row empty date", with(base, "travelEvents", ValueList{with(row("r1"), "date", "")}), ""},
      {"row without body", with(base, "travelEvents", ValueList{without(row("r1"), "body")}),
       "Invalid journal entry"},
      {"row image ok",
       withAttachments(with(base, "travelEvents", ValueList{row("r1", ValueList{kImageHash})})),
       ""},
      {"row image names a pdf",
       withAttachments(with(base, "travelEvents", ValueList{row("r1", ValueList{kPdfHash})})),
       "Invalid journal images"},
      {"row image repeated",
       withAttachments(
           with(base, "travelEvents", ValueList{row("r1", ValueList{kImageHash, kImageHash})})),
       "Invalid journal images"},
      {"row images not list",
       withAttachments(with(base, "travelEvents", ValueList{row("r1", kImageHash)})),
       "Invalid journal images"},
      {"1000 blocks", with(base, "bodyBlocks", blocks(1000)), ""},
      {"1001 blocks", with(base, "bodyBlocks", blocks(1001)), "Invalid document"},
      {"blocks not list", with(base, "bodyBlocks", "text"), "Invalid document"},
      {"text block without text", with(base, "bodyBlocks", ValueList{ValueMap{{"type", "text"}}}),
       "Invalid document block"},
      {"image block of a pdf attachment",
       withAttachments(
           with(base, "bodyBlocks", ValueList{ValueMap{{"type", "image"}, {"hash", kPdfHash}}})),
       ""},
      {"image block of unknown hash",
       with(base, "bodyBlocks", ValueList{ValueMap{{"type", "image"}, {"hash", kPdfHash}}}),
       "Invalid document block"},
      {"block of unknown type", with(base, "bodyBlocks", ValueList{ValueMap{{"type", "video"}}}),
       "Invalid document block"},
      // Diary.
      {"sealed diary", diary(), ""},
      {"diary without envelope", without(diary(), "protectedDiary"), "Diary requires encryption"},
      {"diary with title", with(diary(), "title", "Secret"),
       "Protected diary must not contain plaintext"},
      {"diary with tags", with(diary(), "tags", ValueList{"x"}),
       "Protected diary must not contain plaintext"},
      {"diary in another section", with(diary(), "section", "journal"),
       "Protected diary must not contain plaintext"},
      {"envelope of another entry", with(diary(), "protectedDiary", envelope("d2")),
       "Protected diary must not contain plaintext"},
      {"envelope with fewer iterations",
       with(diary(), "protectedDiary", with(envelope(), "iterations", 100000)),
       "Unsupported diary encryption"},
      {"envelope without mac", with(diary(), "protectedDiary", without(envelope(), "mac")),
       "Unsupported diary encryption"},
      {"envelope not a map", with(diary(), "protectedDiary", "sealed"),
       "Unsupported diary encryption"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatFailure([&] { validateItem(c.data); }), c.message);
  }
}

TEST(EntryValidationTest, FirstFailingPartDecides) {
  // The journal part runs before the shopping, content, details and required-key parts.
  ValueMap data = with(with(with(without(validEntry(), "id"), "flag", "black"), "favorite", 1),
                       "packingKind", "x");
  data.set("shoppingItems", "x");
  EXPECT_EQ(formatFailure([&] { validateItem(data); }), "Invalid packing kind");
  data.erase("packingKind");
  EXPECT_EQ(formatFailure([&] { validateItem(data); }), "Invalid shopping list");
  data.erase("shoppingItems");
  EXPECT_EQ(formatFailure([&] { validateItem(data); }), "Invalid favorite");
  data.erase("favorite");
  EXPECT_EQ(formatFailure([&] { validateItem(data); }), "Invalid entry details");
  data.erase("flag");
  EXPECT_EQ(formatFailure([&] { validateItem(data); }), "Invalid note");
}

}  // namespace
}  // namespace pelmora::testing
