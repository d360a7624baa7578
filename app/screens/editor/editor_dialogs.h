// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/widget.h>

#include <chrono>
#include <optional>

#include "toolkit/clock.h"
#include "toolkit/task.h"

namespace pelmora {

// The first and last day the due-date picker offers.
inline constexpr std::chrono::year_month_day kFirstDueDay{
    std::chrono::year(1), std::chrono::month(1), std::chrono::day(1)};
inline constexpr std::chrono::year_month_day kLastDueDay{
    std::chrono::year(9999), std::chrono::month(12), std::chrono::day(31)};

// Asks for a due day in a modal dialog over the window of `from` ("due-date-dialog": a calendar
// "due-date-calendar", "Cancel" first and "Select"), starting at `initial` moved into the range
// kFirstDueDay .. kLastDueDay; none when cancelled. Main thread only.
Task<std::optional<std::chrono::year_month_day>> pickDueDate(Gtk::Widget& from,
                                                             std::chrono::year_month_day initial);

}  // namespace pelmora
