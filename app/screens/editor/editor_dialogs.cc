// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/editor/editor_dialogs.h"

#include <gtkmm/calendar.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/dialog_response.h"
#include "toolkit/gtk_file_dialogs.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

using std::chrono::year_month_day;

year_month_day shownDay(Gtk::Calendar& calendar) {
  guint y = 0;
  guint m = 0;
  guint d = 0;
  calendar.get_date(y, m, d);  // the month counts from 0
  return year_month_day(std::chrono::year(static_cast<int>(y)), std::chrono::month(m + 1),
                        std::chrono::day(d));
}

bool inRange(const year_month_day& day) {
  return day.ok() && day >= kFirstDueDay && day <= kLastDueDay;
}

GtkWindow* windowOf(Gtk::Widget& widget) {
  auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
  return window ? window->gobj() : nullptr;
}

}  // namespace

Task<std::optional<year_month_day>> pickDueDate(Gtk::Widget& from, year_month_day initial) {
  const WindowLanguage& language = languageOf(from);
  if (!initial.ok()) initial = kFirstDueDay;
  initial = std::clamp(initial, kFirstDueDay, kLastDueDay);
  const std::string title = language.tr("Choose due date");
  auto dialog = std::make_unique<Gtk::Dialog>(title, true);
  nameControl(*dialog, "due-date-dialog", title);
  if (auto* window = dynamic_cast<Gtk::Window*>(from.get_toplevel())) {
    dialog->set_transient_for(*window);
  }
  dialog->get_style_context()->add_class("pelmora-app");
  if (const WindowContext* context = windowContextOf(from)) {
    dialog->get_style_context()->add_class(context->styleClass());
  }
  Gtk::Button* cancel = dialog->add_button(language.tr("Cancel"), Gtk::RESPONSE_CANCEL);
  nameControl(*cancel, "due-date-cancel", language.tr("Cancel"));
  Gtk::Button* accept = dialog->add_button(language.tr("Select"), Gtk::RESPONSE_ACCEPT);
  nameControl(*accept, "due-date-select", language.tr("Select"));
  accept->get_style_context()->add_class("suggested-action");
  dialog->set_default_response(Gtk::RESPONSE_ACCEPT);

  auto* calendar = Gtk::make_managed<Gtk::Calendar>();
  nameControl(*calendar, "due-date-calendar", title);
  calendar->select_month(unsigned(initial.month()) - 1, int(initial.year()));
  calendar->select_day(unsigned(initial.day()));
  calendar->property_margin() = 12;
  Gtk::Dialog* shown = dialog.get();
  calendar->signal_day_selected().connect(
      [calendar, accept] { accept->set_sensitive(inRange(shownDay(*calendar))); });
  calendar->signal_month_changed().connect(
      [calendar, accept] { accept->set_sensitive(inRange(shownDay(*calendar))); });
  calendar->signal_day_selected_double_click().connect(
      [shown] { shown->response(Gtk::RESPONSE_ACCEPT); });
  dialog->get_content_area()->pack_start(*calendar, Gtk::PACK_EXPAND_WIDGET);
  dialog->show_all();
  const int response = co_await DialogResponse::wait(G_OBJECT(dialog->gobj()));
  const year_month_day chosen = shownDay(*calendar);
  if (response != Gtk::RESPONSE_ACCEPT || !inRange(chosen)) co_return std::nullopt;
  co_return chosen;
}

Task<std::optional<RecipeText>> importRecipeText(Gtk::Widget& from, Clock& clock) {
  const WindowLanguage& language = languageOf(from);
  GtkWindow* parent = windowOf(from);
  GtkFileDialogs files([parent] { return parent; });
  std::string title = language.tr("Import ingredients and preparation");
  std::vector<FileTypeFilter> filters{FileTypeFilter{language.tr("Text files"), {"txt"}}};
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  Task<std::optional<std::vector<std::filesystem::path>>> choosing =
      files.openFiles(std::move(title), std::move(filters), false);
  const std::optional<std::vector<std::filesystem::path>> chosen = co_await std::move(choosing);
  if (!chosen || chosen->empty()) co_return std::nullopt;
  std::string path = chosen->front().string();
  std::string text = co_await RecipeText::readFile(std::move(path), clock);
  auto parse = [text = std::move(text)] { return RecipeText::parse(text); };
  std::string name = "recipe-text";
  RecipeText recipe = co_await runInWorker(std::move(parse), std::move(name));
  co_return recipe;
}

}  // namespace pelmora
