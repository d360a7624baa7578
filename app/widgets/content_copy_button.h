// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <string>

#include "toolkit/platform_services.h"

namespace pelmora {

// A row with the "Copy content" button at its end. Pressing it puts the text that `content`
// yields on the plain-text clipboard and reports "Content copied." through `showMessage`, or
// "Could not copy." when yielding or copying fails. `clipboard` must outlive the button.
// Main thread only.
class ContentCopyButton : public Gtk::Box {
 public:
  ContentCopyButton(std::string language, TextClipboard& clipboard,
                    std::function<std::string()> content,
                    std::function<void(const std::string&)> showMessage, bool enabled);

  void setEnabled(bool enabled) { _button.set_sensitive(enabled); }
  Gtk::Button& button() { return _button; }

 private:
  void _copy();

  std::string _language;
  TextClipboard& _clipboard;
  std::function<std::string()> _content;
  std::function<void(const std::string&)> _showMessage;
  Gtk::Button _button;
};

}  // namespace pelmora
