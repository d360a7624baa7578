// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "toolkit/value.h"

namespace pelmora {

// Calendar days in stored data are "YYYY-MM-DD" texts naming a real day of a year above 0.

// The day a calendar-date text names; none for anything else (other forms, impossible days such
// as the 30th of February, non-texts).
std::optional<std::chrono::year_month_day> parseCalendarDate(const Value& value);

// The calendar-date text of a day: year padded to four digits, month and day to two.
std::string calendarDate(std::chrono::year_month_day day);

// The local calendar day (in the process's time zone) of a point in time.
std::chrono::year_month_day calendarDay(std::chrono::system_clock::time_point time);

}  // namespace pelmora
