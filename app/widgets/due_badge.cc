// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/due_badge.h"

#include <ctime>

#include "app/models/calendar_date.h"
#include "app/widgets/compact_date.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/style_class.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/widget_styles.h"

namespace pelmora {

DueBadge::DueBadge(const WindowLanguage& language, Clock& clock, LifecycleFeed lifecycle)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6), _language(language), _clock(clock) {
  WidgetStyles::install();
  get_style_context()->add_class("due-badge");
  set_halign(Gtk::ALIGN_START);
  _icon.set_pixel_size(16);
  _icon.set_valign(Gtk::ALIGN_CENTER);
  hideFromScreenReaders(_icon);  // the text beside it says it
  styleText(_text, TextStyle::Badge);
  _text.set_line_wrap(true);
  _text.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  _text.set_lines(2);
  // Wide enough that a badge wraps only in narrow windows.
  _text.set_max_width_chars(40);
  _text.set_ellipsize(Pango::ELLIPSIZE_END);
  _text.set_xalign(0);
  pack_start(_icon, false, false);
  pack_start(_text, false, false);
  if (lifecycle) {
    _lifecycle = lifecycle([this](LifecycleState state) { _onLifecycle(state); });
  }
  _refresh();
}

void DueBadge::set(std::string dueDate, bool done) {
  _dueDate = std::move(dueDate);
  _done = done;
  _refresh();
}

std::string DueBadge::iconName() const {
  switch (_status) {
    case DueStatus::overdue:
      return "dialog-warning-symbolic";
    case DueStatus::completed:
      return "object-select-symbolic";
    case DueStatus::today:
    case DueStatus::upcoming:
      break;
  }
  return "x-office-calendar-symbolic";
}

std::chrono::milliseconds DueBadge::untilMidnight(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  local.tm_mday += 1;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  const auto midnight = std::chrono::system_clock::from_time_t(std::mktime(&local));
  const auto delay = std::chrono::ceil<std::chrono::milliseconds>(midnight - now);
  return std::max(delay, std::chrono::milliseconds(1));
}

void DueBadge::on_map() {
  Gtk::Box::on_map();
  _refresh();
  _startTimer();
}

void DueBadge::on_unmap() {
  _midnight.reset();
  Gtk::Box::on_unmap();
}

void DueBadge::_startTimer() {
  _midnight = _clock.startTimer(untilMidnight(_clock.nowUtc()), [this] {
    _refresh();
    _startTimer();
  });
}

void DueBadge::_onLifecycle(LifecycleState state) {
  if (state != LifecycleState::Resumed || !get_mapped()) return;
  _refresh();
  _startTimer();
}

void DueBadge::_refresh() {
  _status = dueStatus(_dueDate, _done, calendarDay(_clock.nowUtc()));
  std::string label;
  switch (_status) {
    case DueStatus::upcoming:
      label = _language.tr("Due");
      break;
    case DueStatus::today:
      label = _language.tr("Due today");
      break;
    case DueStatus::overdue:
      label = _language.tr("Overdue");
      break;
    case DueStatus::completed:
      label = _language.tr("Completed");
      break;
  }
  const auto day = parseCalendarDate(Value(_dueDate));
  label += " · " + (day ? compactDate(_language.code(), *day) : _dueDate);
  _text.set_text(label);
  _icon.set_from_icon_name(iconName(), Gtk::ICON_SIZE_BUTTON);
  _icon.set_pixel_size(16);
  setStyleClass(*this, "overdue", _status == DueStatus::overdue);
}

}  // namespace pelmora
