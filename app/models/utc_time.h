// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace pelmora {

// The current time in the stored "modifiedUtc" form (see formatModifiedUtc). Thread-safe.
std::string modifiedUtcNow();

// `t` in UTC as "YYYY-MM-DDTHH:MM:SS.mmmZ", with three more digits of microseconds only when
// these are not zero ("YYYY-MM-DDTHH:MM:SS.mmmuuuZ"); finer precision is truncated. Independent of
// the locale and the local time zone. Thread-safe.
std::string formatModifiedUtc(std::chrono::system_clock::time_point t);

// True when `text` is an ISO 8601 calendar date ("2024-01-02") or date-time as a standard
// date-time parser reads it: "T" or a space between date and time, hours and minutes with
// optional seconds and fraction, and an optional "Z" or numeric offset ("+02:00", "+0200",
// "+02"). Months, days (leap years included), hours, minutes and seconds must be in range.
// Pure function.
bool isIsoDateOrDateTime(std::string_view text);

}  // namespace pelmora
