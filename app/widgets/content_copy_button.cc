// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/content_copy_button.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/window_context.h"

namespace pelmora {

ContentCopyButton::ContentCopyButton(const WindowLanguage& language, TextClipboard& clipboard,
                                     std::function<std::string()> content, bool enabled)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      _language(language),
      _clipboard(clipboard),
      _content(std::move(content)) {
  const std::string label = _language.tr("Copy content");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_BUTTON);
  inner->pack_start(*icon, false, false);
  inner->pack_start(*Gtk::make_managed<Gtk::Label>(label), false, false);
  _button.add(*inner);
  nameControl(_button, "copy-content", label);
  _button.get_style_context()->add_class("flat");
  _button.signal_clicked().connect(sigc::mem_fun(*this, &ContentCopyButton::_copy));
  pack_end(_button, false, false);
  setEnabled(enabled);
}

void ContentCopyButton::_copy() {
  std::string message;
  try {
    _clipboard.setText(_content());
    message = _language.tr("Content copied.");
  } catch (...) {
    // Whatever went wrong, the user only needs to know that the clipboard was not filled.
    message = _language.tr("Could not copy.");
  }
  showMessage(*this, message);
}

}  // namespace pelmora
