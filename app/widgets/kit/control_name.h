// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/widget.h>

#include <string_view>

namespace pelmora {

// Gives a control its identifier and, for screen readers, its translated name.
//
// The identifier is the widget name and the control's ATK accessible id, so that tests and
// assistive tools find the control in every language. `accessibleName` is what a screen reader
// says; pass the translated label or tooltip. Leave it empty only for a control whose visible
// label already names it. Calling it again replaces both. Main thread only.
void nameControl(Gtk::Widget& widget, std::string_view id, std::string_view accessibleName = {});

// Replaces only the accessible name, for a control whose meaning changes while it is shown (a
// toggle, a button whose label follows a state).
void setAccessibleName(Gtk::Widget& widget, std::string_view accessibleName);

}  // namespace pelmora
