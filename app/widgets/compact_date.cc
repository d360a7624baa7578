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

// The abbreviated month names and the medium date pattern of each interface language: "{d}",
// "{m}" (month number), "{M}" (abbreviated name) and "{y}" stand for the parts of the day.
struct MediumForm {
  std::string_view language;
  std::string_view pattern;
  std::array<std::string_view, 12> months;
};

constexpr std::array<MediumForm, 15> kMediumForms = {{
    {"de",
     "{d}. {M} {y}",
     {"Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli", "Aug.", "Sept.", "Okt.", "Nov.",
      "Dez."}},
    {"en",
     "{M} {d}, {y}",
     {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
    {"da",
     "{d}. {M} {y}",
     {"jan.", "feb.", "mar.", "apr.", "maj", "jun.", "jul.", "aug.", "sep.", "okt.", "nov.",
      "dec."}},
    {"es",
     "{d} {M} {y}",
     {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept", "oct", "nov", "dic"}},
    {"fr",
     "{d} {M} {y}",
     {"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.",
      "déc."}},
    {"it",
     "{d} {M} {y}",
     {"gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"}},
    {"ja", "{y}年{m}月{d}日", {}},
    {"ko", "{y}년 {m}월 {d}일", {}},
    {"nb",
     "{d}. {M} {y}",
     {"jan.", "feb.", "mar.", "apr.", "mai", "jun.", "jul.", "aug.", "sep.", "okt.", "nov.",
      "des."}},
    {"nl",
     "{d} {M} {y}",
     {"jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"}},
    {"pl",
     "{d} {M} {y}",
     {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru"}},
    {"pt-BR",
     "{d} de {M} de {y}",
     {"jan.", "fev.", "mar.", "abr.", "mai.", "jun.", "jul.", "ago.", "set.", "out.", "nov.",
      "dez."}},
    {"sv",
     "{d} {M} {y}",
     {"jan.", "feb.", "mars", "apr.", "maj", "juni", "juli", "aug.", "sep.", "okt.", "nov.",
      "dec."}},
    {"zh-Hans", "{y}年{m}月{d}日", {}},
    {"zh-Hant", "{y}年{m}月{d}日", {}},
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

std::string mediumDate(std::string_view languageCode, std::chrono::year_month_day day) {
  const MediumForm* form = &kMediumForms[1];
  for (const MediumForm& candidate : kMediumForms) {
    if (candidate.language == languageCode) form = &candidate;
  }
  const unsigned month = static_cast<unsigned>(day.month());
  std::string out;
  const std::string_view pattern = form->pattern;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '{' || i + 2 >= pattern.size() || pattern[i + 2] != '}') {
      out += pattern[i];
      continue;
    }
    switch (pattern[i + 1]) {
      case 'd':
        out += number(static_cast<unsigned>(day.day()), false);
        break;
      case 'm':
        out += number(month, false);
        break;
      case 'M':
        out += form->months[month - 1];
        break;
      case 'y':
        out += std::to_string(static_cast<int>(day.year()));
        break;
    }
    i += 2;
  }
  return out;
}

}  // namespace pelmora
