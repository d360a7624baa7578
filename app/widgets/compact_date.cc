// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/compact_date.h"

#include <array>
#include <cstdio>

namespace pelmora {
namespace {

enum class Order { dayMonthYear, monthDayYear, yearMonthDay };

struct DateForm {
  std::string_view language;
  Order order;
  std::string_view separator;
  bool padDay;
  bool padMonth;
  std::string_view suffix;
};

// The numeric year-month-day pattern each interface language uses for short dates.
constexpr std::array<DateForm, 15> kForms = {{
    {"de", Order::dayMonthYear, ".", false, false, ""},
    {"en", Order::monthDayYear, "/", false, false, ""},
    {"da", Order::dayMonthYear, ".", false, false, ""},
    {"es", Order::dayMonthYear, "/", false, false, ""},
    {"fr", Order::dayMonthYear, "/", true, true, ""},
    {"it", Order::dayMonthYear, "/", false, false, ""},
    {"ja", Order::yearMonthDay, "/", false, false, ""},
    {"ko", Order::yearMonthDay, ". ", false, false, "."},
    {"nb", Order::dayMonthYear, ".", false, false, ""},
    {"nl", Order::dayMonthYear, "-", false, false, ""},
    {"pl", Order::dayMonthYear, ".", false, true, ""},
    {"pt-BR", Order::dayMonthYear, "/", true, true, ""},
    {"sv", Order::yearMonthDay, "-", true, true, ""},
    {"zh-Hans", Order::yearMonthDay, "/", false, false, ""},
    {"zh-Hant", Order::yearMonthDay, "/", false, false, ""},
}};

std::string number(unsigned value, bool pad) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, pad ? "%02u" : "%u", value);
  return buffer;
}

}  // namespace

std::string compactDate(std::string_view languageCode, std::chrono::year_month_day day) {
  const DateForm* form = &kForms[1];
  for (const DateForm& candidate : kForms) {
    if (candidate.language == languageCode) form = &candidate;
  }
  const std::string year = std::to_string(static_cast<int>(day.year()));
  const std::string month = number(static_cast<unsigned>(day.month()), form->padMonth);
  const std::string dayText = number(static_cast<unsigned>(day.day()), form->padDay);
  const std::string sep(form->separator);
  std::string out;
  switch (form->order) {
    case Order::dayMonthYear:
      out = dayText + sep + month + sep + year;
      break;
    case Order::monthDayYear:
      out = month + sep + dayText + sep + year;
      break;
    case Order::yearMonthDay:
      out = year + sep + month + sep + dayText;
      break;
  }
  return out + std::string(form->suffix);
}

}  // namespace pelmora
