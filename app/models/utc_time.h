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

// True when `text` is an ISO 8601 calendar date or date-time in the forms a standard date-time
// parser reads: an optionally signed year of four to six digits, month and day, each "-"
// optional ("2024-01-02", "20240102"); then optionally "T" or a space, hours, optional minutes,
// seconds and a fraction ("." or ","), colons optional; then optionally "Z" or an offset such as
// "+02:00", "+0200" or "+02". Months, days (leap years included), hours (24 only at 24:00:00),
// minutes, seconds (60 for a leap second) and offsets must be in range. Pure function.
bool isIsoDateOrDateTime(std::string_view text);

}  // namespace pelmora
