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

constexpr int kSpinnerSize = 20;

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
    : _language(language),
      _save(std::move(save)),
      _data(std::move(data)),
      _identity(std::move(identity)),
      _clock(clock) {
  const std::string label = _language.tr("Export to calendar");
  _icon.set_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
  hideFromScreenReaders(_icon);
  _spinner.set_size_request(kSpinnerSize, kSpinnerSize);
  hideFromScreenReaders(_spinner);
  _spinner.set_no_show_all(true);
  _label.set_text(label);
  _inner.pack_start(_icon, false, false);
  _inner.pack_start(_spinner, false, false);
  _inner.pack_start(_label, false, false);
  add(_inner);
  nameControl(*this, "export-task-calendar", label);
  signal_clicked().connect([this] {
    if (!_running) detach(_export());
  });
  show_all_children();
}

void CalendarExportButton::_setRunning(bool running) {
  _running = running;
  set_sensitive(!running);
  _icon.set_visible(!running);
  _spinner.set_visible(running);
  if (running) {
    _spinner.start();
  } else {
    _spinner.stop();
  }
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
  if (!failed) {
    std::string name = CalendarExport::fileName(title);
    FileSaver save = _save;
    try {
      std::optional<std::filesystem::path> saved = co_await save(std::move(name), std::move(bytes));
      (void)saved;  // cancelling and success both say nothing
    } catch (const std::exception&) {
      failed = true;
    }
    if (!alive) co_return;
  }
  if (failed) showMessage(*this, _language.tr("Export failed."));
  _setRunning(false);
}

}  // namespace pelmora
