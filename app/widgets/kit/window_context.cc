// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/window_context.h"

#include <gtkmm/container.h>

namespace pelmora {

WindowContext* windowContextOf(const Gtk::Widget& widget) {
  for (const Gtk::Widget* at = &widget; at; at = at->get_parent()) {
    if (auto* context = dynamic_cast<const WindowContext*>(at)) {
      return const_cast<WindowContext*>(context);
    }
  }
  return nullptr;
}

const WindowLanguage& languageOf(const Gtk::Widget& widget) {
  static const WindowLanguage fallback("de");
  const WindowContext* context = windowContextOf(widget);
  return context ? context->language() : fallback;
}

void showMessage(const Gtk::Widget& widget, const std::string& text) {
  if (WindowContext* context = windowContextOf(widget)) context->showMessage(text);
}

}  // namespace pelmora
