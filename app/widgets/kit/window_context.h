// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/widget.h>

#include <string>

#include "app/config/pelmora_theme.h"
#include "app/config/window_language.h"

namespace pelmora {

// What every control may ask of the window it sits in: its language, its theme, the style class
// that scopes its style sheet (dialogs of the window add it too), and the transient message at
// its bottom.
// The window root implements it; controls find it through `windowContextOf`. Main thread only.
class WindowContext {
 public:
  virtual ~WindowContext() = default;

  virtual const WindowLanguage& language() const = 0;
  // The colours the window shows now; it changes when the theme does.
  virtual const PelmoraTheme& theme() const = 0;
  virtual const std::string& styleClass() const = 0;
  // Shows `text` at the bottom of the window for a few seconds, replacing any message shown.
  virtual void showMessage(const std::string& text) = 0;
};

// The context of the window that holds `widget`, or null while it is in none.
WindowContext* windowContextOf(const Gtk::Widget& widget);

// The language of the window that holds `widget`; German, the default language, while it is in
// none. Screens built with their window root have the language already and use that; this is
// for a control that learns its window only when it is added to one (see `on_hierarchy_changed`).
const WindowLanguage& languageOf(const Gtk::Widget& widget);

// Shows a transient message in the window that holds `widget`; nothing while it is in none.
void showMessage(const Gtk::Widget& widget, const std::string& text);

}  // namespace pelmora
