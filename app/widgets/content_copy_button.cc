// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/content_copy_button.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/l10n/pelmora_strings.h"

namespace pelmora {

ContentCopyButton::ContentCopyButton(std::string language, TextClipboard& clipboard,
                                     std::function<std::string()> content,
                                     std::function<void(const std::string&)> showMessage,
                                     bool enabled)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      _language(std::move(language)),
      _clipboard(clipboard),
      _content(std::move(content)),
      _showMessage(std::move(showMessage)) {
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_BUTTON);
  inner->pack_start(*icon, false, false);
  inner->pack_start(*Gtk::make_managed<Gtk::Label>(PelmoraStrings::t(_language, "Copy content")),
                    false, false);
  _button.add(*inner);
  _button.set_name("copy-content");
  _button.get_style_context()->add_class("flat");
  _button.signal_clicked().connect(sigc::mem_fun(*this, &ContentCopyButton::_copy));
  pack_end(_button, false, false);
  setEnabled(enabled);
}

void ContentCopyButton::_copy() {
  std::string message;
  try {
    _clipboard.setText(_content());
    message = PelmoraStrings::t(_language, "Content copied.");
  } catch (...) {
    // Whatever went wrong, the user only needs to know that the clipboard was not filled.
    message = PelmoraStrings::t(_language, "Could not copy.");
  }
  if (_showMessage) _showMessage(message);
}

}  // namespace pelmora
