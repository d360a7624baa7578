// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <string>

#include "app/config/window_language.h"
#include "toolkit/platform_services.h"

namespace pelmora {

// A row with the "Copy content" button (identifier "copy-content") at its end. Pressing it puts
// the text that `content` yields on the plain-text clipboard and says "Content copied." in the
// window's transient message, or "Could not copy." when yielding or copying fails. `clipboard`
// must outlive the button. Main thread only.
class ContentCopyButton : public Gtk::Box {
 public:
  ContentCopyButton(const WindowLanguage& language, TextClipboard& clipboard,
                    std::function<std::string()> content, bool enabled);

  void setEnabled(bool enabled) { _button.set_sensitive(enabled); }
  Gtk::Button& button() { return _button; }

 private:
  void _copy();

  WindowLanguage _language;
  TextClipboard& _clipboard;
  std::function<std::string()> _content;
  Gtk::Button _button;
};

}  // namespace pelmora
