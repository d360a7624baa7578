// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/due_status.h"

#include "app/models/calendar_date.h"

namespace pelmora {

DueStatus dueStatus(std::string_view dueDate, bool done, std::chrono::year_month_day today) {
  if (done) return DueStatus::completed;
  const std::string todayText = calendarDate(today);
  if (dueDate < todayText) return DueStatus::overdue;
  if (dueDate == todayText) return DueStatus::today;
  return DueStatus::upcoming;
}

}  // namespace pelmora
