// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/drawing.h"

#include <algorithm>
#include <numbers>

namespace pelmora {

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width,
                      double height, double radius) {
  radius = std::min({radius, width / 2, height / 2});
  constexpr double quarter = std::numbers::pi / 2;
  cr->begin_new_sub_path();
  cr->arc(x + width - radius, y + radius, radius, -quarter, 0);
  cr->arc(x + width - radius, y + height - radius, radius, 0, quarter);
  cr->arc(x + radius, y + height - radius, radius, quarter, 2 * quarter);
  cr->arc(x + radius, y + radius, radius, 2 * quarter, 3 * quarter);
  cr->close_path();
}

void drawFocusRing(Gtk::Widget& control, const Cairo::RefPtr<Cairo::Context>& cr, double width,
                   double height, double radius) {
  if (!control.has_visible_focus()) return;
  const Glib::RefPtr<Gtk::StyleContext> style = control.get_style_context();
  cr->save();
  roundedRectangle(cr, 2.5, 2.5, width - 5, height - 5, radius);
  const Gdk::RGBA color = style->get_color(style->get_state());
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), 0.8);
  cr->set_line_width(2);
  cr->stroke();
  cr->restore();
}

}  // namespace pelmora
