// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/color_sample.h"

#include <cmath>

#include "app/widgets/kit/control_name.h"

namespace pelmora {

ColorSample::ColorSample(RgbColor color, bool selected) : _color(color), _selected(selected) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  hideFromScreenReaders(*this);
}

void ColorSample::set(RgbColor color, bool selected) {
  if (color == _color && selected == _selected) return;
  _color = color;
  _selected = selected;
  queue_draw();
}

void ColorSample::draw(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, RgbColor color,
                       bool selected) {
  const double radius = size / 2.0;
  const double cx = x + radius;
  const double cy = y + radius;
  cr->save();
  // The thin black border, the white ring inside it, then the colour.
  cr->set_source_rgba(0, 0, 0, 0.55);
  cr->arc(cx, cy, radius, 0, 2 * M_PI);
  cr->fill();
  cr->set_source_rgb(1, 1, 1);
  cr->arc(cx, cy, radius - 0.75, 0, 2 * M_PI);
  cr->fill();
  cr->set_source_rgb(color.red / 255.0, color.green / 255.0, color.blue / 255.0);
  cr->arc(cx, cy, radius - 1.75, 0, 2 * M_PI);
  cr->fill();
  if (selected) {
    // A check mark 18 high, centred.
    const double mark = color.relativeLuminance() > darkMarkAbove ? 0.0 : 1.0;
    cr->set_source_rgb(mark, mark, mark);
    cr->set_line_width(2.5);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    cr->move_to(cx - 6.5, cy + 0.5);
    cr->line_to(cx - 2, cy + 5);
    cr->line_to(cx + 7, cy - 6);
    cr->stroke();
  }
  cr->restore();
}

bool ColorSample::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double x = (get_allocated_width() - size) / 2.0;
  const double y = (get_allocated_height() - size) / 2.0;
  draw(cr, x, y, _color, _selected);
  return true;
}

}  // namespace pelmora
