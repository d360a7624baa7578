// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cairomm/context.h>
#include <gtkmm/drawingarea.h>

#include "app/config/rgb_color.h"

namespace pelmora {

// A round swatch of a colour, 28 across, with a white ring and a thin black border so that it
// shows on any background. A selected swatch carries a check mark, black on light colours
// (relative luminance above 0.179) and white on dark ones. Only decorates: the control that
// holds it says what it means. Main thread only.
class ColorSample : public Gtk::DrawingArea {
 public:
  static constexpr int size = 28;
  static constexpr double darkMarkAbove = 0.179;

  ColorSample(RgbColor color, bool selected);

  void set(RgbColor color, bool selected);
  RgbColor color() const { return _color; }
  bool selected() const { return _selected; }

  // Draws a swatch with its top-left corner at (x, y).
  static void draw(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, RgbColor color,
                   bool selected);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  RgbColor _color;
  bool _selected;
};

}  // namespace pelmora
