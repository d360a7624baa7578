// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/utc_time.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace pelmora {
namespace {

using namespace std::chrono;

// Milliseconds always take three digits, and microseconds are added only when the part below a
// millisecond is nonzero. Nanoseconds are cut off, so 123999ns gives .000123 and 999ns gives .000.
// The case 1ms before the epoch shows the value rounds down rather than toward zero, and the year
// 2200 lies past the range of 32-bit seconds.
TEST(FormatModifiedUtc, WritesMillisecondsAlwaysAndMicrosecondsWhenSet) {
  // 2024 is a leap year, so February 29 exists and is printed as given.
  const sys_days leapDay = year{2024} / February / 29;
  const struct {
    system_clock::time_point time;
    std::string expected;
  } cases[] = {
      {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
      {leapDay + 23h + 59min + 59s + 123ms, "2024-02-29T23:59:59.123Z"},
      {leapDay + 1h + 2min + 3s + 123456us, "2024-02-29T01:02:03.123456Z"},
      {leapDay + 4ms + 5us, "2024-02-29T00:00:00.004005Z"},
      {leapDay + 7us, "2024-02-29T00:00:00.000007Z"},
      {leapDay + 123999ns, "2024-02-29T00:00:00.000123Z"},
      {leapDay + 999ns, "2024-02-29T00:00:00.000Z"},
      {system_clock::time_point{} - 1ms, "1969-12-31T23:59:59.999Z"},
      {sys_days{year{2200} / December / 31} + 1s, "2200-12-31T00:00:01.000Z"},
  };
  for (const auto& c : cases) {
    // Labels each failure with its expected text, since all cases share one loop.
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(formatModifiedUtc(c.time), c.expected);
  }
}

TEST(ModifiedUtcNow, IsTheCurrentTimeInTheStoredForm) {
  // Taken before the call and floored to milliseconds, so at that precision it cannot be later
  // than the value that follows.
  const std::string before = formatModifiedUtc(floor<milliseconds>(system_clock::now()));
  const std::string now = modifiedUtcNow();
  // Three fraction digits always come first, three more only when microseconds are present, and
  // then Z.
  EXPECT_TRUE(
      std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z)")))
      << now;
  // The first 23 characters run through the milliseconds. The fields are fixed-width, zero-padded
  // and ordered from the year down, so comparing the text compares the times, which holds for
  // four-digit years.
  EXPECT_LE(before.substr(0, 23), now.substr(0, 23));
  // Whatever modifiedUtcNow writes must also pass isIsoDateOrDateTime.
  EXPECT_TRUE(isIsoDateOrDateTime(now));
}

// Basic and extended forms both pass, as do comma fractions, numeric offsets, lowercase t and z, a
// space separator and signed or five-digit years. 24:00:00 passes only with an all-zero fraction,
// and second 60 is allowed. Partial dates, impossible days such as 1900-02-29, second 61, empty
// fractions, offset hour 25 and any leading or trailing text are rejected.
TEST(IsIsoDateOrDateTime, AcceptsDatesAndDateTimesOnly) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {"2024-01-02", true},
      {"20240102", true},
      {"2024-01-02T03:04:05Z", true},
      {"2024-01-02T03:04:05.123Z", true},
      {"2024-01-02T03:04:05.123456789Z", true},
      {"2024-01-02T03:04:05,5Z", true},
      {"2024-01-02T03:04:05+02:00", true},
      {"2024-01-02T03:04:05-0530", true},
      {"2024-01-02T03:04:05+02", true},
      {"2024-01-02T03:04:05 Z", true},
      {"2024-01-02 03:04:05", true},
      {"2024-01-02t03:04z", true},
      {"2024-01-02T03", true},
      {"20240102T030405Z", true},
      {"2024-02-29", true},
      {"2000-02-29T00:00:00Z", true},
      {"2024-0102", true},
      {"2024-01-02T1204", true},
      {"+002024-01-02", true},
      {"-0004-02-29", true},
      {"12024-01-02T00:00Z", true},
      {"2024-01-02T24:00:00Z", true},
      {"2024-01-02T23:59:60Z", true},
      // The form revisions are written in, with three and six fraction digits.
      {"2024-02-29T23:59:60.999Z", true},
      {"2024-01-02T03:04:05.123456Z", true},
      {"2024-01-02T24:00:00.000Z", true},
      {"2024-01-02T24:00:00.000000Z", true},
      {"0000-01-01T00:00:00.000Z", true},
      {"", false},
      {"garbage", false},
      {"2024", false},
      {"2024-01", false},
      {"2024-1-02", false},
      {"2024-13-01", false},
      {"2024-00-10", false},
      {"2024-01-00", false},
      {"2024-04-31", false},
      {"2023-02-29", false},
      {"1900-02-29", false},
      {"2024-01-02T", false},
      {"2024-01-02T24:00:01Z", false},
      {"2024-01-02T24:00:00.5Z", false},
      {"2024-01-02T25:00", false},
      {"2024-01-02T12:60:00Z", false},
      {"2024-01-02T12:00:61Z", false},
      {"2024-01-02T12:00:00.Z", false},
      {"2024-01-02T12:", false},
      {"2024-01-02T12:0", false},
      {"1234567-01-02", false},
      {"++2024-01-02", false},
      {"2024-01-02T12:00:00+25:00", false},
      {"2024-01-02T12:00:00Zjunk", false},
      {"2024-01-02T12:00:00 ", false},
      {"2024-01-02x", false},
      {" 2024-01-02", false},
      {"2023-02-29T00:00:00.000Z", false},
      {"2024-13-02T00:00:00.000Z", false},
      {"2024-01-00T00:00:00.000Z", false},
      {"2024-01-02T24:00:00.001Z", false},
      {"2024-01-02T24:00:00.000001Z", false},
      {"2024-01-02T24:01:00.000Z", false},
      {"2024-01-02T12:60:00.000Z", false},
      {"2024-01-02T12:00:61.000Z", false},
      {"2024-01-02T12:00:00.000z", true},
      {"2024-01-02T12:00:00.0000Z", true},
      {"2024-01-02T12:00:00.000Y", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isIsoDateOrDateTime(c.text), c.accepted);
  }
}

}  // namespace
}  // namespace pelmora
