// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string_view>

namespace pelmora {

enum class DueStatus { completed, overdue, today, upcoming };

// How a due date stands relative to `today`: completed when `done`, otherwise by comparing the
// calendar-date text with today's.
DueStatus dueStatus(std::string_view dueDate, bool done, std::chrono::year_month_day today);

}  // namespace pelmora
