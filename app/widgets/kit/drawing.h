// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cairomm/context.h>
#include <gtkmm/widget.h>

namespace pelmora {

// Adds a rectangle with round corners of `radius` (at most half its smaller side) to the path.
void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width,
                      double height, double radius);

// Draws the keyboard focus ring of a control the screen draws itself (a card of `width` ×
// `height` with corners of `radius`) in its text colour, as the theme draws it on other controls.
// Draws nothing while the control shows no focus.
void drawFocusRing(Gtk::Widget& control, const Cairo::RefPtr<Cairo::Context>& cr, double width,
                   double height, double radius);

}  // namespace pelmora
