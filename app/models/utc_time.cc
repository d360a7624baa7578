// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/utc_time.h"

#include <array>
#include <charconv>
#include <cstdint>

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
  // One or more digits; false when there is none.
  bool digitRun() {
    const std::size_t start = _pos;
    while (peekDigit()) ++_pos;
    return _pos > start;
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view _text;
  std::size_t _pos = 0;
};

// Reads "HH[:MM[:SS[.fff]]]" or its compact form "HH[MM[SS[.fff]]]"; the colon style, once
// chosen, holds for the whole time.
bool scanTime(Scanner& in) {
  const int hour = in.digits(2);
  if (hour < 0 || hour > 23) return false;
  if (!in.peekDigit() && in.peek() != ':') return true;
  const bool colons = in.accept(':');
  const int minute = in.digits(2);
  if (minute < 0 || minute > 59) return false;
  if (colons ? in.peek() != ':' : !in.peekDigit()) return true;
  if (colons) in.accept(':');
  const int second = in.digits(2);
  if (second < 0 || second > 59) return false;
  if (in.acceptAny(".,")) return in.digitRun();
  return true;
}

// Reads an optional " Z", "Z", "+HH", "+HH:MM" or "+HHMM" (also with "-").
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
  Scanner in(text);
  const int year = in.digits(4);
  if (year < 0) return false;
  const bool dashes = in.accept('-');
  const int month = in.digits(2);
  if (month < 1 || month > 12) return false;
  if (dashes && !in.accept('-')) return false;
  const int day = in.digits(2);
  if (day < 1 || day > daysInMonth(year, month)) return false;
  if (in.atEnd()) return true;
  if (!in.acceptAny("Tt ")) return false;
  if (!scanTime(in)) return false;
  if (!in.atEnd() && !scanZone(in)) return false;
  return in.atEnd();
}

}  // namespace pelmora
