// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/entry.h>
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

// Hides a picture that only decorates (the text beside it says the same) from screen readers.
// A meaningful picture gets `nameControl` with its translated name instead: otherwise GTK names
// it after its icon, in English ("Left", "edit-find-symbolic"). GTK 3 keeps every widget in the
// accessible tree; a hidden one is marked redundant there, which assistive technology skips.
void hideFromScreenReaders(Gtk::Widget& widget);
// The same for the icons shown in `entry`; call after setting them.
void hideIconsFromScreenReaders(Gtk::Entry& entry);

}  // namespace pelmora
