// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/calendar_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/models/ids.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

using namespace std::chrono;

// Fixed clock value, 09:30 UTC on 2024-01-05, which appears in the output as
// DTSTAMP:20240105T093000Z.
const auto stamp = sys_days{2024y / January / 5} + 9h + 30min;

// Smallest valid task. Its due date 2024-03-09 becomes the all-day DTSTART 20240309.
ValueMap task(std::string title, std::string body = "") {
  return ValueMap{{"section", "task"},
                  {"title", std::move(title)},
                  {"body", std::move(body)},
                  {"dueDate", "2024-03-09"}};
}

// Defaults the identity and the clock so each test changes only what it checks, and turns the
// returned bytes into text for comparison.
std::string exported(const ValueMap& data, std::string_view identity = "entry-1",
                     system_clock::time_point now = stamp) {
  const Bytes bytes = CalendarExport::create(data, identity, now);
  return std::string(bytes.begin(), bytes.end());
}

// The physical lines, without their CR LF.
std::vector<std::string> physicalLines(const std::string& file) {
  // Each line, the last one included, is expected to end in CR LF, as the exporter writes them.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    const std::size_t end = file.find("\r\n", start);
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Returns the first unfolded line that begins with name, or an empty string when there is none, so
// an absent property compares equal to "".
std::string contentLine(const std::string& file, std::string_view name) {
  const std::string unfolded = [&] {
    std::string u = file;
    // Removing CR LF and the space after it undoes folding and joins each continuation to the line
    // before it.
    for (std::size_t p; (p = u.find("\r\n ")) != std::string::npos;) u.erase(p, 3);
    return u;
  }();
  for (const auto& line : physicalLines(unfolded)) {
    if (line.starts_with(name)) return line;
  }
  return {};
}

// Checks that the title is trimmed and that section homework is accepted as a task. It also checks
// that the 123ms is dropped from DTSTAMP and that the due date is written as a one-day, all-day
// event marked private and transparent.
TEST(CalendarExportTest, WholeFile) {
  ValueMap homework = task("  Essay  ", "Two pages");
  homework.set("section", "homework");
  // 64 hex digits plus the 18-character domain make 82 characters. With UID: the line has 86
  // octets, so it folds after 71 of them to keep the first line at 75.
  const std::string uid = sha256Hex(std::string_view("entry-1")) + "@pelmora.tarvo.app";
  EXPECT_EQ(exported(homework, "entry-1", stamp + 123ms),
            "BEGIN:VCALENDAR\r\n"
            "VERSION:2.0\r\n"
            "PRODID:-//tarvo//pelmora//EN\r\n"
            "CALSCALE:GREGORIAN\r\n"
            "BEGIN:VEVENT\r\n"
            "UID:" +
                uid.substr(0, 71) + "\r\n " + uid.substr(71) +
                "\r\n"
                "DTSTAMP:20240105T093000Z\r\n"
                "DTSTART;VALUE=DATE:20240309\r\n"
                "DURATION:P1D\r\n"
                "SUMMARY:Essay\r\n"
                "DESCRIPTION:Two pages\r\n"
                "CLASS:PRIVATE\r\n"
                "TRANSP:TRANSPARENT\r\n"
                "END:VEVENT\r\n"
                "END:VCALENDAR\r\n");
  // Without a body there is no DESCRIPTION line.
  EXPECT_EQ(contentLine(exported(task("Essay")), "DESCRIPTION"), "");
}

// Semicolons and commas get a backslash, and CR LF, a lone CR and a lone LF each become backslash
// n. A backslash is doubled before any other escape is added, and control characters including DEL
// are removed while tab stays.
TEST(CalendarExportTest, EscapingOfTexts) {
  struct Case {
    const char* name;
    std::string title;
    std::string body;
    std::string summary;
    std::string description;
  };
  const Case cases[] = {
      {"semicolon and comma", "Buy milk; eggs, bread", "", R"(SUMMARY:Buy milk\; eggs\, bread)",
       ""},
      {"line breaks", "T", "one\r\ntwo\rthree\nfour", "SUMMARY:T",
       R"(DESCRIPTION:one\ntwo\nthree\nfour)"},
      {"backslash first", "a\\n", "", R"(SUMMARY:a\\n)", ""},
      {"control characters dropped, tab kept",
       "a\x01\x7F"
       "b\tc",
       "x\x0C"
       "y",
       "SUMMARY:ab\tc", "DESCRIPTION:xy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = exported(task(c.title, c.body));
    EXPECT_EQ(contentLine(file, "SUMMARY"), c.summary);
    EXPECT_EQ(contentLine(file, "DESCRIPTION"), c.description);
  }
}

// A line holds at most 75 octets, and a continuation starts with a space, leaving room for 74
// more. For the euro signs, SUMMARY: takes 8, so 22 three-byte characters fit in 66 more for 74 in
// all, and the 18 left go on one continuation. With four-byte characters 16 fit, giving 72 and
// then 1 + 16.
TEST(CalendarExportTest, FoldingAt75OctetsNeverSplitsACharacter) {
  struct Case {
    const char* name;
    std::string title;
    std::vector<std::size_t> octets;  // of the SUMMARY's physical lines, the space included
  };
  std::string threeByte;
  for (int i = 0; i < 40; ++i) threeByte += "\xE2\x82\xAC";  // €
  std::string fourByte;
  for (int i = 0; i < 20; ++i) fourByte += "\xF0\x9F\x93\x85";
  const Case cases[] = {
      {"100 ASCII", std::string(100, 'a'), {75, 34}},
      {"exactly 75 octets", std::string(67, 'a'), {75}},
      {"40 three-byte characters", threeByte, {74, 1 + 3 * 18}},
      {"outside the basic plane", fourByte, {8 + 4 * 16, 1 + 4 * 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = physicalLines(exported(task(c.title)));
    auto it = std::find_if(lines.begin(), lines.end(),
                           [](const auto& l) { return l.starts_with("SUMMARY:"); });
    ASSERT_NE(it, lines.end());
    std::vector<std::size_t> octets;
    // Collects the SUMMARY line and then each following line that starts with a space, stopping at
    // the next property.
    for (; it != lines.end() && (octets.empty() || it->starts_with(" ")); ++it)
      octets.push_back(it->size());
    EXPECT_EQ(octets, c.octets);
    // Unfolding must give back the title byte for byte, which shows that no character was split.
    EXPECT_EQ(contentLine(exported(task(c.title)), "SUMMARY"), "SUMMARY:" + c.title);
  }
}

// Every case must throw a Format failure with one shared message. The cases are a note section, a
// null or impossible due date, a date-time due date, a blank, missing or non-text title, and an
// empty identity. An exception of another type escapes the catch and fails the test.
TEST(CalendarExportTest, RequiresTaskTitleIdentityAndDueDate) {
  struct Case {
    const char* name;
    ValueMap data;
    std::string identity;
  };
  auto with = [](ValueMap m, const char* key, Value v) {
    m.set(key, std::move(v));
    return m;
  };
  ValueMap noTitle = task("x");
  noTitle.erase("title");
  const Case cases[] = {
      {"note", with(task("T"), "section", "note"), "id"},
      {"no due date", with(task("T"), "dueDate", nullptr), "id"},
      {"impossible day", with(task("T"), "dueDate", "2023-02-29"), "id"},
      {"due date as date-time", with(task("T"), "dueDate", "2024-03-09T00:00:00Z"), "id"},
      {"blank title", task(" \t "), "id"},
      {"no title", noTitle, "id"},
      {"title not text", with(task("T"), "title", 5), "id"},
      {"empty identity", task("T"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      exported(c.data, c.identity);
      // Reached only when no exception was thrown.
      ADD_FAILURE() << "exported";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind(), FailureKind::Format);
      EXPECT_EQ(f.message(), "A task, title, identity and due date are required");
    }
  }
}

// The UID comes from the identity alone, so it stays the same when only the clock moves and
// changes with the identity. DTSTAMP follows now, so 61s later gives 09:31:01.
TEST(CalendarExportTest, SameUidAcrossExportsAndStampInUtc) {
  const std::string first = exported(task("T"), "entry-1", stamp);
  const std::string second = exported(task("T"), "entry-1", stamp + 61s);
  EXPECT_EQ(contentLine(first, "UID"), contentLine(second, "UID"));
  EXPECT_EQ(contentLine(second, "DTSTAMP"), "DTSTAMP:20240105T093101Z");
  EXPECT_NE(contentLine(first, "UID"), contentLine(exported(task("T"), "entry-2"), "UID"));
}

// Names get the pelmora- prefix and the .ics suffix. Slash, colon, question mark, backslash,
// asterisk, quote, angle brackets, bar and tab become underscores, leading and trailing spaces and
// dots are trimmed, and an empty result falls back to task. Length is cut at 80 characters, not
// bytes: 81 two-byte ä give 80 of them, 160 bytes.
TEST(CalendarExportTest, FileNames) {
  struct Case {
    std::string title;
    std::string name;
  };
  const Case cases[] = {
      {"a/b:c?", "pelmora-a_b_c_.ics"},
      {". . ..", "pelmora-task.ics"},
      {"", "pelmora-task.ics"},
      {"  Report. . ", "pelmora-Report.ics"},
      {"x\\y*z\"<>|\t", "pelmora-x_y_z_____.ics"},
      {std::string(81, 'a'), "pelmora-" + std::string(80, 'a') + ".ics"},
      {[] {
         std::string s;
         for (int i = 0; i < 81; ++i) s += "\xC3\xA4";
         return s;
       }(),
       [] {
         std::string s = "pelmora-";
         for (int i = 0; i < 80; ++i) s += "\xC3\xA4";
         return s + ".ics";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(CalendarExport::fileName(c.title), c.name);
  }
}

}  // namespace
}  // namespace pelmora
