// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "toolkit/platform_services.h"

namespace pelmora {

// A small modal dialog with a GtkCalendar; "Cancel" comes first, "Select" accepts. Days outside
// the range cannot be accepted. Main thread only.
class GtkDatePicker final : public DatePicker {
 public:
  explicit GtkDatePicker(std::function<GtkWindow*()> parentWindow)
      : _parentWindow(std::move(parentWindow)) {}

  Task<std::optional<std::chrono::year_month_day>> pickDate(
      std::chrono::year_month_day initial, std::chrono::year_month_day first,
      std::chrono::year_month_day last) override;

  // The dialog's widget name, for tests and assistive technology.
  static constexpr const char* dialogName = "pelmora-date-picker";

 private:
  std::function<GtkWindow*()> _parentWindow;
};

}  // namespace pelmora
