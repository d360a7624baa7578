// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/widget.h>

namespace pelmora {

// Adds `styleClass` to `widget` when `on` and removes it otherwise, for a class that shows a
// state (the chosen chip, an overdue badge). Every class a control carries has its rule in the
// window theme or in WidgetStyles. Main thread only.
void setStyleClass(Gtk::Widget& widget, const char* styleClass, bool on);

}  // namespace pelmora
