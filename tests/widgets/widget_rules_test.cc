// SPDX-License-Identifier: GPL-3.0-or-later
// The pure rules behind the editor's small controls: tag completion, the compact date, the
// form's side padding and the due badge's midnight.
#include <gtest/gtest.h>

#include <ctime>

#include "app/widgets/compact_date.h"
#include "app/widgets/due_badge.h"
#include "app/widgets/form_list.h"
#include "app/widgets/tag_completion.h"

namespace pelmora {
namespace {

using namespace std::chrono;
using Strings = std::vector<std::string>;

TagFieldValue cursorAt(std::string text, std::size_t cursor) {
  return {std::move(text), cursor, cursor};
}
TagFieldValue cursorAtEnd(std::string text) {
  const std::size_t end = text.size();
  return cursorAt(std::move(text), end);
}

TEST(TagCompletionTest, OffersUnusedTagsContainingTheCurrentTag) {
  struct Case {
    const char* name;
    TagFieldValue value;
    Strings suggestions;
    Strings expected;
  };
  const Case cases[] = {
      {"used tags and repeats are left out",
       cursorAtEnd("home, wo"),
       {"Work", "work", "Home"},
       {"Work"}},
      {"an empty query offers every unused tag, sorted",
       cursorAtEnd("home, "),
       {"zeta", " Alpha ", "home", "beta", "", "   "},
       {"Alpha", "beta", "zeta"}},
      {"matching ignores case and the first spelling wins",
       cursorAtEnd("GAR"),
       {"garden", "Garden", "Cigar"},
       {"Cigar", "garden"}},
      {"the cursor decides the current tag",
       cursorAt("a, b", 1),
       {"alpha", "b", "echo"},
       {"alpha"}},
      {"a selection reaching past the current tag offers nothing", {"a, b", 0, 4}, {"alpha"}, {}},
      {"a selection inside the current tag still offers", {"hobby", 1, 3}, {"hobby2"}, {"hobby2"}},
      {"non-ASCII letters fold too", cursorAtEnd("Ü"), {"Übung", "über", "Uhr"}, {"über", "Übung"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TagCompletion::options(c.value, c.suggestions), c.expected);
  }
}

TEST(TagCompletionTest, CompletingReplacesTheCurrentTagAndPlacesTheCursor) {
  struct Case {
    TagFieldValue value;
    const char* tag;
    TagFieldValue expected;
  };
  const Case cases[] = {
      {cursorAtEnd("home, wo"), "Work", cursorAtEnd("home, Work, ")},
      {cursorAt("a, b", 1), "alpha", cursorAt("alpha, b", 5)},
      {cursorAtEnd(""), "first", cursorAtEnd("first, ")},
      {cursorAtEnd("a,b"), "bee", cursorAtEnd("a, bee, ")},
      {cursorAt("x, mid, y", 4), "middle", cursorAt("x, middle, y", 9)},
      // A selection beyond the current tag changes nothing but collapses to its end.
      {{"a, b", 0, 4}, "alpha", cursorAt("a, b", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.text + " + " + c.tag);
    EXPECT_EQ(TagCompletion::complete(c.value, c.tag), c.expected);
  }
}

TEST(CompactDateTest, WritesEachLanguagesShortForm) {
  const year_month_day day{year{2026}, month{1}, std::chrono::day{5}};
  const std::pair<const char*, const char*> cases[] = {
      {"de", "5.1.2026"},      {"en", "1/5/2026"}, {"fr", "05/01/2026"}, {"ja", "2026/1/5"},
      {"ko", "2026. 1. 5."},   {"nl", "5-1-2026"}, {"pl", "5.01.2026"},  {"sv", "2026-01-05"},
      {"pt-BR", "05/01/2026"}, {"xx", "1/5/2026"},
  };
  for (const auto& [language, expected] : cases) {
    SCOPED_TRACE(language);
    EXPECT_EQ(compactDate(language, day), expected);
  }
}

TEST(FormListTest, CentresTheFormInWideWindows) {
  EXPECT_EQ(FormList::sidePadding(1000, std::nullopt), 24);
  EXPECT_EQ(FormList::sidePadding(1000, 600), 224);
  EXPECT_EQ(FormList::sidePadding(500, 600), 24);
  EXPECT_EQ(FormList::sidePadding(648, 600), 48);
}

system_clock::time_point localTime(int year, int month, int day, int hour, int minute) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&local));
}

TEST(DueBadgeTest, WaitsUntilTheNextLocalMidnight) {
  EXPECT_EQ(DueBadge::untilMidnight(localTime(2026, 3, 10, 23, 59)), minutes(1));
  EXPECT_EQ(DueBadge::untilMidnight(localTime(2026, 12, 31, 12, 0)), hours(12));
  // At midnight itself the next one is a day away, never now.
  const auto midnight = localTime(2026, 6, 1, 0, 0);
  EXPECT_EQ(DueBadge::untilMidnight(midnight),
            duration_cast<milliseconds>(localTime(2026, 6, 2, 0, 0) - midnight));
}

}  // namespace
}  // namespace pelmora
