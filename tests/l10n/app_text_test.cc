// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/app_text.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

struct FillCase {
  const char* text;
  TextValues values;
  const char* expected;
};

TEST(AppTextTest, FillsPlaceholdersThatHaveValues) {
  const FillCase cases[] = {
      {"{count} ingredients", {{"count", "3"}}, "3 ingredients"},
      {"{count} ingredients", {}, "{count} ingredients"},
      {"{checked} of {total} checked", {{"checked", "2"}}, "2 of {total} checked"},
      {"{checked} of {total} checked", {{"checked", "2"}, {"total", "5"}}, "2 of 5 checked"},
      {"{monitor} – disconnected", {{"monitor", "DP-1"}}, "DP-1 – disconnected"},
      {"{a}{a}", {{"a", "x"}}, "xx"},
      {"Lines: {count}", {{"count", "1"}, {"unused", "9"}}, "Lines: 1"},
      // Values are inserted as they are, never read again as placeholders.
      {"{a} {b}", {{"a", "{b}"}, {"b", "B"}}, "{b} B"},
      // Only "{" + word characters + "}" is a placeholder.
      {"{}", {{"", "x"}}, "{}"},
      {"{not closed", {{"not", "x"}}, "{not closed"},
      {"{two words}", {{"two", "x"}}, "{two words}"},
      {"{count-x}", {{"count", "x"}}, "{count-x}"},
      {"{{count}}", {{"count", "3"}}, "{3}"},
      {"{ü}", {{"ü", "x"}}, "{ü}"},
      {"", {{"a", "x"}}, ""},
      {"trailing {", {}, "trailing {"},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fillPlaceholders(c.text, c.values), c.expected);
  }
}

TEST(AppTextTest, TranslatesForTheLocaleAndFallsBackToTheKey) {
  const Locale german = Locale::parse("de_AT.UTF-8");
  EXPECT_EQ(appText(german, "Quit"), "Beenden");
  EXPECT_EQ(appText(german, "{monitor} – disconnected", {{"monitor", "HDMI-1"}}),
            "HDMI-1 – nicht verbunden");
  // A text without a translation, a language without a catalogue, and English itself.
  EXPECT_EQ(appText(german, "No such key {n}", {{"n", "1"}}), "No such key 1");
  EXPECT_EQ(appText(Locale::parse("fi_FI"), "Quit"), "Quit");
  EXPECT_EQ(appText(Locale::parse("en_US"), "{count} ingredients", {{"count", "3"}}),
            "3 ingredients");
  EXPECT_EQ(translatedText("en", "Quit"), "Quit");
  EXPECT_EQ(translatedText("xx", "Quit"), "Quit");
}

}  // namespace
}  // namespace pelmora
