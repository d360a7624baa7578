// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/gtk_date_picker.h"

#include <algorithm>

#include "toolkit/dialog_response.h"

namespace pelmora {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

struct Range {
  year_month_day first;
  year_month_day last;
  GtkWidget* accept;
};

year_month_day selectedDay(GtkCalendar* calendar) {
  guint y = 0;
  guint m = 0;
  guint d = 0;
  gtk_calendar_get_date(calendar, &y, &m, &d);  // the month counts from 0
  return year_month_day(year(static_cast<int>(y)), month(m + 1), day(d));
}

void selectionChanged(GtkCalendar* calendar, gpointer data) {
  auto* range = static_cast<Range*>(data);
  year_month_day chosen = selectedDay(calendar);
  gtk_widget_set_sensitive(range->accept,
                           chosen.ok() && chosen >= range->first && chosen <= range->last);
}

}  // namespace

Task<std::optional<year_month_day>> GtkDatePicker::pickDate(year_month_day initial,
                                                            year_month_day first,
                                                            year_month_day last) {
  if (last < first) std::swap(first, last);
  initial = std::clamp(initial, first, last);
  GtkWidget* dialog = gtk_dialog_new();
  g_object_ref_sink(dialog);
  std::unique_ptr<GtkWidget, void (*)(GtkWidget*)> owner(dialog, [](GtkWidget* d) {
    gtk_widget_destroy(d);
    g_object_unref(d);
  });
  gtk_widget_set_name(dialog, dialogName);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (GtkWindow* parent = _parentWindow()) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  GtkWidget* accept = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Select", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

  GtkWidget* calendar = gtk_calendar_new();
  gtk_widget_set_name(calendar, "date-picker-calendar");
  gtk_calendar_select_month(GTK_CALENDAR(calendar),
                            static_cast<guint>(unsigned(initial.month()) - 1),
                            static_cast<guint>(int(initial.year())));
  gtk_calendar_select_day(GTK_CALENDAR(calendar), unsigned(initial.day()));
  Range range{first, last, accept};
  g_signal_connect(calendar, "day-selected", G_CALLBACK(selectionChanged), &range);
  g_signal_connect_swapped(
      calendar, "day-selected-double-click",
      G_CALLBACK(+[](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); }), dialog);
  gtk_widget_set_margin_start(calendar, 12);
  gtk_widget_set_margin_end(calendar, 12);
  gtk_widget_set_margin_top(calendar, 12);
  gtk_widget_set_margin_bottom(calendar, 12);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), calendar);
  gtk_widget_show_all(dialog);

  int response = co_await DialogResponse::wait(G_OBJECT(dialog));
  year_month_day chosen = selectedDay(GTK_CALENDAR(calendar));
  g_signal_handlers_disconnect_by_data(calendar, &range);
  if (response != GTK_RESPONSE_ACCEPT || !chosen.ok() || chosen < first || chosen > last) {
    co_return std::nullopt;
  }
  co_return chosen;
}

}  // namespace pelmora
