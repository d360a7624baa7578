// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/utc_time.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace pelmora {

namespace {

// Writes `value` as exactly `width` decimal digits (zero-padded) at `out`.
char* putDigits(char* out, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// A cursor over the text being checked; every reader advances only on success.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : _text(text) {}

  bool atEnd() const { return _pos == _text.size(); }
  char peek() const { return atEnd() ? '\0' : _text[_pos]; }
  bool peekDigit() const { return !atEnd() && isDigit(_text[_pos]); }

  bool accept(char c) {
    if (peek() != c || atEnd()) return false;
    ++_pos;
    return true;
  }
  bool acceptAny(std::string_view chars) {
    if (atEnd() || chars.find(_text[_pos]) == std::string_view::npos) return false;
    ++_pos;
    return true;
  }
  // Exactly `count` digits as a number, or -1.
  int digits(std::size_t count) {
    if (_text.size() - _pos < count) return -1;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = _text[_pos + i];
      if (!isDigit(c)) return -1;
      value = value * 10 + (c - '0');
    }
    _pos += count;
    return value;
  }
  // The digits at the cursor, possibly none.
  std::string_view digitRun() {
    const std::size_t start = _pos;
    while (peekDigit()) ++_pos;
    return _text.substr(start, _pos - start);
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view _text;
  std::size_t _pos = 0;
};

// Reads "HH[:MM[:SS[.fff]]]", each colon optional on its own. Hour 24 is the end of the day and
// allowed only with zero minutes and seconds; second 60 is a leap second.
bool scanTime(Scanner& in) {
  const int hour = in.digits(2);
  if (hour < 0 || hour > 24) return false;
  int minute = 0;
  int second = 0;
  bool fractionNonZero = false;
  const bool minuteColon = in.accept(':');
  if (minuteColon || in.peekDigit()) {
    minute = in.digits(2);
    if (minute < 0 || minute > 59) return false;
    const bool secondColon = in.accept(':');
    if (secondColon || in.peekDigit()) {
      second = in.digits(2);
      if (second < 0 || second > 60) return false;
      if (in.acceptAny(".,")) {
        const std::string_view fraction = in.digitRun();
        if (fraction.empty()) return false;
        fractionNonZero = fraction.find_first_not_of('0') != std::string_view::npos;
      }
    }
  }
  return hour < 24 || (minute == 0 && second == 0 && !fractionNonZero);
}

// Reads "Z" or a numeric offset "+HH", "+HH:MM", "+HHMM" (also with "-"), after an optional space.
bool scanZone(Scanner& in) {
  in.accept(' ');
  if (in.acceptAny("Zz")) return true;
  if (!in.acceptAny("+-")) return false;
  const int hours = in.digits(2);
  if (hours < 0 || hours > 23) return false;
  if (in.atEnd()) return true;
  in.accept(':');
  const int minutes = in.digits(2);
  return minutes >= 0 && minutes <= 59;
}

// The whole text with a year of exactly `yearDigits` digits. Date separators are optional one by
// one, so "2024-0102" reads like "2024-01-02", and a longer year only matches when the shorter
// ones leave no valid month and day.
bool matchDateTime(std::string_view text, std::size_t yearDigits) {
  Scanner in(text);
  const bool negative = in.accept('-');
  if (!negative) in.accept('+');
  const int year = in.digits(yearDigits);
  if (year < 0) return false;
  in.accept('-');
  const int month = in.digits(2);
  if (month < 1 || month > 12) return false;
  in.accept('-');
  const int day = in.digits(2);
  if (day < 1 || day > daysInMonth(negative ? -year : year, month)) return false;
  if (in.atEnd()) return true;
  if (!in.acceptAny("Tt ")) return false;
  if (!scanTime(in)) return false;
  if (!in.atEnd() && !scanZone(in)) return false;
  return in.atEnd();
}

// The form every revision time is written in, "2024-05-01T07:08:09.123Z" with three or six
// fraction digits, read at fixed places: whether it is valid when the text has that shape, or
// nullopt for any other shape. It decides as matchDateTime does: a dash after four digits leaves
// the longer years no match.
std::optional<bool> matchWrittenForm(std::string_view text) {
  if (text.size() != 24 && text.size() != 27) return std::nullopt;
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.ddddddZ";
  const std::size_t fractionEnd = text.size() - 1;
  for (std::size_t i = 0; i < fractionEnd; ++i) {
    const char expected = i < 20 ? kShape[i] : 'd';
    const char c = text[i];
    if (expected == 'd' ? (c < '0' || c > '9') : c != expected) return std::nullopt;
  }
  if (text[fractionEnd] != 'Z') return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  const int hour = number(11, 2);
  const int minute = number(14, 2);
  const int second = number(17, 2);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
  if (hour > 24 || minute > 59 || second > 60) return false;
  const bool fractionZero =
      text.substr(20, fractionEnd - 20).find_first_not_of('0') == std::string_view::npos;
  return hour < 24 || (minute == 0 && second == 0 && fractionZero);
}

}  // namespace

std::string formatModifiedUtc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto micros = floor<microseconds>(t);
  const auto day = floor<days>(micros);
  const year_month_day date{day};
  const hh_mm_ss time{micros - day};
  const std::int64_t fraction = time.subseconds().count();

  std::array<char, 40> buffer{};
  char* out = buffer.data();
  out = putDigits(out, static_cast<int>(date.year()), 4);
  *out++ = '-';
  out = putDigits(out, static_cast<unsigned>(date.month()), 2);
  *out++ = '-';
  out = putDigits(out, static_cast<unsigned>(date.day()), 2);
  *out++ = 'T';
  out = putDigits(out, time.hours().count(), 2);
  *out++ = ':';
  out = putDigits(out, time.minutes().count(), 2);
  *out++ = ':';
  out = putDigits(out, time.seconds().count(), 2);
  *out++ = '.';
  out = putDigits(out, fraction / 1000, 3);
  if (fraction % 1000 != 0) out = putDigits(out, fraction % 1000, 3);
  *out++ = 'Z';
  return std::string(buffer.data(), out);
}

std::string modifiedUtcNow() {
  return formatModifiedUtc(std::chrono::system_clock::now());
}

bool isIsoDateOrDateTime(std::string_view text) {
  if (const std::optional<bool> written = matchWrittenForm(text)) return *written;
  for (std::size_t yearDigits = 4; yearDigits <= 6; ++yearDigits) {
    if (matchDateTime(text, yearDigits)) return true;
  }
  return false;
}

}  // namespace pelmora
