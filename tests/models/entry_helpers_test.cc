// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/models/calendar_date.h"
#include "app/models/document.h"
#include "app/models/due_status.h"
#include "app/models/entry_details.h"
#include "app/models/entry_flags.h"
#include "app/models/entry_helpers.h"
#include "app/models/sections.h"
#include "app/models/shopping.h"
#include "app/models/text_utils.h"
#include "tests/models/model_fixtures.h"

namespace pelmora::testing {
namespace {

using std::chrono::year_month_day;
using namespace std::chrono_literals;

TEST(CalendarDateTest, ParsesOnlyRealDays) {
  const std::pair<Value, bool> cases[] = {{"2024-02-29", true},        {"2023-02-29", false},
                                          {"2024-04-31", false},       {"0001-01-01", true},
                                          {"0000-01-01", false},       {"2024-1-01", false},
                                          {"2024-01-01T00:00", false}, {"２０２４-01-01", false},
                                          {20240101, false},           {nullptr, false},
                                          {"2024/01/01", false},       {"+024-01-01", false}};
  for (const auto& [value, ok] : cases) {
    SCOPED_TRACE(canonical(value));
    EXPECT_EQ(parseCalendarDate(value).has_value(), ok);
  }
  EXPECT_EQ(calendarDate(year_month_day{2024y, std::chrono::February, 29d}), "2024-02-29");
  EXPECT_EQ(calendarDate(year_month_day{std::chrono::year{7}, std::chrono::March, 5d}),
            "0007-03-05");
}

TEST(CalendarDateTest, DueStatusAgainstToday) {
  const year_month_day today{2024y, std::chrono::May, 10d};
  EXPECT_EQ(dueStatus("2024-05-01", true, today), DueStatus::completed);
  EXPECT_EQ(dueStatus("2024-05-09", false, today), DueStatus::overdue);
  EXPECT_EQ(dueStatus("2024-05-10", false, today), DueStatus::today);
  EXPECT_EQ(dueStatus("2024-05-11", false, today), DueStatus::upcoming);
}

TEST(FlagTest, LabelsColoursAndCardTint) {
  EXPECT_EQ(flagLabel("purple"), "Purple");
  EXPECT_EQ(flagLabel("gray"), "Gray");
  EXPECT_EQ(flagLabel("nonsense"), "Gray");
  EXPECT_EQ(flagColor("red"), 0xFFC73F3Fu);
  EXPECT_EQ(flagColor("pink"), 0xFFB94382u);
  EXPECT_EQ(flagColor(""), 0xFF66716Du);

  const ValueMap red = with(validEntry(), "flag", "red");
  // 16 % red (alpha 41 of 255) over white.
  const std::uint32_t white = 0xFFFFFFFF;
  const auto tint = entryCardColor(red, white, 0xFF000000);
  ASSERT_TRUE(tint.has_value());
  EXPECT_EQ(*tint, 0xFFF5E0E0u);
  EXPECT_EQ(entryCardColor(red, std::nullopt, white), tint);
  EXPECT_FALSE(entryCardColor(validEntry(), white, white).has_value());
  EXPECT_FALSE(entryCardColor(with(red, "section", "recipe"), white, white).has_value());
  EXPECT_FALSE(entryCardColor(with(red, "section", "homework"), white, white).has_value());
}

TEST(AttachmentHelperTest, MimeByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"photo.JPG", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"b.png", "image/png"},
      {"c.gif", "image/gif"},
      {"d.webp", "image/webp"},
      {"e.PDF", "application/pdf"},
      {"notes.md", "text/plain"},
      {"f.txt", "text/plain"},
      {"README", "application/octet-stream"},
      {"png", "image/png"},
      {"archive.tar.gz", "application/octet-stream"}};
  for (const auto& [name, mime] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(attachmentMime(name), mime);
  }
}

TEST(AttachmentHelperTest, CheckedAttachment) {
  const Bytes bytes{'h', 'i'};
  const std::string hash = attachmentHash(bytes);
  EXPECT_EQ(hash, "8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4");
  EXPECT_EQ(checkedAttachment(hash, base64Encode(bytes)), bytes);
  EXPECT_EQ(formatFailure([&] { checkedAttachment(std::string(64, '0'), base64Encode(bytes)); }),
            "Attachment checksum mismatch");
  EXPECT_EQ(formatFailure([&] { checkedAttachment(hash, std::string(11184813, 'A')); }),
            "Attachment exceeds 8 MiB");
  EXPECT_FALSE(formatFailure([&] { checkedAttachment(hash, "not base64!"); }).empty());

  const ValueMap data =
      with(validEntry(), "attachments",
           ValueList{ValueMap{{"hash", hash}, {"name", "a"}, {"mime", "m"}, {"size", 2}}});
  ASSERT_EQ(attachmentRefs(data).size(), 1u);
  EXPECT_TRUE(attachmentRefs(validEntry()).empty());
}

TEST(ShoppingHelperTest, NamesKeysAndPreview) {
  EXPECT_EQ(shoppingName("  Fresh \t  milk\n"), "Fresh milk");
  EXPECT_EQ(shoppingName("\u00a0Brot\u3000"), "Brot");
  EXPECT_EQ(shoppingKey(" ÄPFEL  Rot "), "äpfel rot");

  ValueMap list = validEntry();
  list.set("shoppingItems", ValueList{ValueMap{{"id", "1"}, {"text", "Milk"}, {"checked", true}},
                                      ValueMap{{"id", "2"}, {"text", "Eggs"}, {"checked", false}}});
  EXPECT_EQ(shoppingPreview(list), "\u2611 Milk\n\u2610 Eggs\nBody");
  EXPECT_EQ(shoppingPreview(with(list, "body", "")), "\u2611 Milk\n\u2610 Eggs");
  EXPECT_EQ(shoppingItems(validEntry()).size(), 0u);
}

TEST(ShoppingHelperTest, AddShoppingItem) {
  const ValueList items{ValueMap{{"id", "1"}, {"text", "Milk"}, {"checked", true}}};
  // Same item in another case and with white space: unchecked, nothing added.
  ValueList same = addShoppingItem(items, "  mILK ");
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].get("checked")->asBool(), false);
  EXPECT_EQ(items[0].get("checked")->asBool(), true) << "input list must not change";
  EXPECT_EQ(addShoppingItem(items, "   "), items);
  ValueList added = addShoppingItem(items, " Bread  rolls ");
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[1].get("text")->asString(), "Bread rolls");
  EXPECT_EQ(added[1].get("checked")->asBool(), false);
  EXPECT_EQ(added[1].get("id")->asString().size(), 36u);
}

TEST(ShoppingHelperTest, MergePackingRows) {
  const ValueList rows{ValueMap{{"id", "1"}, {"text", "Socks"}, {"checked", true}}};
  const ValueList added{ValueMap{{"id", "x"}, {"text", "socks "}, {"checked", true}},
                        ValueMap{{"id", "y"}, {"text", "Hat"}, {"checked", true}},
                        ValueMap{{"id", "z"}, {"text", "HAT"}, {"checked", true}}};
  const ValueList merged = mergePackingRows(rows, added);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0], rows[0]);
  EXPECT_EQ(merged[1].get("text")->asString(), "Hat");
  EXPECT_NE(merged[1].get("id")->asString(), "y");
  EXPECT_EQ(merged[1].get("checked")->asBool(), false);
}

TEST(EntryHelperTest, TagTextBecomesTheStoredTags) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {}},
      {" , ,", {}},
      {"home", {"home"}},
      {" home , work,home, Home ", {"home", "work", "Home"}},
      {"a,,b,", {"a", "b"}},
      {"\u00a0Reise\u00a0, 旅行", {"Reise", "旅行"}},
  };
  for (const auto& [text, tags] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(tagsFromText(text), tags);
  }
}

TEST(EntryHelperTest, CodeLinesRowsAndSearchText) {
  EXPECT_EQ(codeLineCount(""), 1u);
  EXPECT_EQ(codeLineCount("a\nb\n"), 3u);
  EXPECT_EQ(codeLineCount("one"), 1u);

  ValueMap data = validEntry();
  data.set("section", "shopping");
  data.set("codeLanguage", "cpp");
  data.set("tags", ValueList{"t1", "t2"});
  data.set("shoppingStore", "Shop");
  data.set("recipeIngredients", ValueList{"salt"});
  data.set("shoppingItems", ValueList{ValueMap{{"id", "1"}, {"text", "Milk"}, {"checked", false}}});
  data.set("destination", "Rome");
  data.set("travelEvents", ValueList{ValueMap{{"text", "Day 1"}, {"body", "Forum"}}});
  EXPECT_EQ(entrySearchText(data), "Title Body cpp t1 t2 Shop  salt Milk Rome Day 1 Forum");
  EXPECT_EQ(entrySearchText(with(data, "section", "note")),
            "Title Body cpp t1 t2 Shop  salt  Rome Day 1 Forum");
  EXPECT_EQ(journalRows(data, "travelEvents").size(), 1u);
  EXPECT_TRUE(journalRows(data, "nothing").empty());
}

TEST(DocumentTest, NormalizeAndText) {
  const ValueMap plain{{"type", "text"}, {"text", "a"}};
  const ValueMap bold{{"type", "text"}, {"text", "b"}, {"bold", true}};
  const ValueMap image{{"type", "image"}, {"hash", std::string(64, 'a')}};
  EXPECT_EQ(normalizeDocument({plain, with(plain, "text", "c")}),
            (ValueList{with(plain, "text", "ac")}));
  EXPECT_EQ(normalizeDocument({plain, bold, with(bold, "text", "d")}),
            (ValueList{plain, with(bold, "text", "bd")}));
  EXPECT_EQ(normalizeDocument({with(plain, "text", ""), image, with(bold, "text", "")}),
            (ValueList{image, with(bold, "text", "")}));
  EXPECT_EQ(normalizeDocument({}), (ValueList{ValueMap{{"type", "text"}, {"text", ""}}}));
  EXPECT_EQ(documentText({plain, image, bold}), "ab");
}

TEST(EntryDetailsTest, ToJsonCarriesNullsAndFromDataReadsBack) {
  EXPECT_EQ(canonical(Value(EntryDetails{}.toJson())),
            R"({"codeLanguage":null,"dueDate":null,"flag":null})");
  EXPECT_EQ(canonical(Value(ContentDetails{}.toJson())),
            R"({"attachments":[],"favorite":null,"recipeIngredients":null,"recipeYield":null,)"
            R"("shoppingStore":null,"subject":null})");
  ContentDetails details;
  details.subject = "Maths";
  details.recipeIngredients = std::vector<std::string>{"flour"};
  details.favorite = true;
  ValueMap data = validEntry();
  for (auto& [key, value] : details.toJson()) data.set(key, value);
  const ContentDetails back = ContentDetails::fromData(data);
  EXPECT_EQ(back.subject, "Maths");
  EXPECT_EQ(back.recipeIngredients, std::vector<std::string>{"flour"});
  EXPECT_EQ(back.favorite, true);
  EXPECT_FALSE(back.shoppingStore.has_value());
  EXPECT_EQ(EntryDetails::fromData(with(data, "flag", "red")).flag, "red");
}

TEST(SectionTest, Categories) {
  EXPECT_EQ(sectionCategory("diary"), "journal");
  EXPECT_EQ(sectionCategory("journal"), "journal");
  EXPECT_EQ(sectionCategory("task"), "task");
  EXPECT_EQ(sectionCategory("whatever"), "whatever");
  EXPECT_EQ(kSectionNames.size(), 11u);
}

TEST(TextUtilsTest, Utf16OrderDiffersFromByteOrder) {
  // U+1F600 (surrogates D83D DE00) sorts before U+E000 in UTF-16 but after it in UTF-8.
  EXPECT_TRUE(utf16Less("\U0001F600", "\uE000"));
  EXPECT_FALSE(utf16Less("\uE000", "\U0001F600"));
  EXPECT_TRUE(utf16Less("a", "b"));
  EXPECT_TRUE(utf16Less("a", "ab"));
  EXPECT_FALSE(utf16Less("ab", "ab"));
  EXPECT_TRUE(utf16Less("x\u00e9", "x\uff00"));
}

}  // namespace
}  // namespace pelmora::testing
