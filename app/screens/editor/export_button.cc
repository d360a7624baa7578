// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/editor/export_button.h"

#include <utility>

#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/window_context.h"

namespace pelmora {
namespace {

constexpr int kSpinnerSize = 20;

}  // namespace

ExportButton::ExportButton(const WindowLanguage& language, FileSaver save, const char* iconName,
                           int spacing)
    : _language(language), _inner(Gtk::ORIENTATION_HORIZONTAL, spacing), _save(std::move(save)) {
  _icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  hideFromScreenReaders(_icon);
  _spinner.set_size_request(kSpinnerSize, kSpinnerSize);
  hideFromScreenReaders(_spinner);
  _spinner.set_no_show_all(true);
  _inner.pack_start(_icon, false, false);
  _inner.pack_start(_spinner, false, false);
  add(_inner);
  signal_clicked().connect([this] {
    if (!_running) detach(_export());
  });
}

void ExportButton::_setRunning(bool running) {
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

Task<void> ExportButton::_offer(LifetimeGuard::Token alive, bool failed, std::string name,
                                Bytes bytes) {
  if (!alive) co_return;  // the editor is gone: nothing to offer
  if (!failed) {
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
