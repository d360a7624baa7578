// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/editor/calendar_export_button.h"

#include <glib.h>

#include <utility>

#include "app/services/calendar_export.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

bool blank(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    if (!g_unichar_isspace(g_utf8_get_char(p))) return false;
  }
  return true;
}

}  // namespace

CalendarExportButton::CalendarExportButton(const WindowLanguage& language, FileSaver save,
                                           Provider data, std::string identity, Clock& clock)
    : ExportButton(language, std::move(save), "x-office-calendar-symbolic", 8),
      _data(std::move(data)),
      _identity(std::move(identity)),
      _clock(clock) {
  const std::string label = _language.tr("Export to calendar");
  _label.set_text(label);
  _inner.pack_start(_label, false, false);
  nameControl(*this, "export-task-calendar", label);
  show_all_children();
}

Task<void> CalendarExportButton::_export() {
  const LifetimeGuard::Token alive = _lifetime.token();
  ValueMap data = _data();
  const Value* titleValue = data.find("title");
  const std::string title = titleValue && titleValue->isString() ? titleValue->asString() : "";
  if (blank(title)) {
    showMessage(*this, _language.tr("Please enter a title."));
    co_return;
  }
  _setRunning(true);
  bool failed = false;
  Bytes bytes;
  try {
    bytes = CalendarExport::create(data, _identity, _clock.nowUtc());
  } catch (const Failure&) {
    failed = true;
  }
  std::string name = CalendarExport::fileName(title);
  co_await _offer(alive, failed, std::move(name), std::move(bytes));
}

}  // namespace pelmora
