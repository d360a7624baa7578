// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the brand mark for light or dark surfaces: the rounded tile of the window icon with a
// page and the narrow edge bar, with fewer and heavier lines so that it still reads at 28 px.
// Usage: pelmora_render_brand OUTPUT.png SIZE light|dark
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternFree {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};

struct Rgb {
  double r, g, b;
};

struct Palette {
  Rgb tileTop, tileBottom, page, lines, bar;
};

// Light surfaces get the icon's deep green tile; dark surfaces a mint tile with a dark page, so
// that the mark keeps its contrast against either background.
constexpr Palette kLight = {{0.24, 0.64, 0.45},
                            {0.13, 0.45, 0.32},
                            {0.957, 0.984, 0.969},
                            {0.38, 0.66, 0.52},
                            {0.847, 0.953, 0.898}};
constexpr Palette kDark = {{0.85, 0.95, 0.90},
                           {0.66, 0.87, 0.76},
                           {0.09, 0.29, 0.22},
                           {0.55, 0.80, 0.67},
                           {0.09, 0.29, 0.22}};

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void setSource(cairo_t* cr, Rgb c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.png SIZE light|dark\n", argv[0]);
    return 2;
  }
  const int size = std::atoi(argv[2]);
  const std::string_view mode = argv[3];
  if (size < 16 || size > 2048 || (mode != "light" && mode != "dark")) return 2;
  const Palette& palette = mode == "dark" ? kDark : kLight;

  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  std::unique_ptr<cairo_t, ContextFree> context(cairo_create(surface.get()));
  cairo_t* cr = context.get();
  cairo_scale(cr, size / 256.0, size / 256.0);

  roundedRect(cr, 4, 4, 248, 248, 60);
  std::unique_ptr<cairo_pattern_t, PatternFree> tile(cairo_pattern_create_linear(0, 4, 0, 252));
  cairo_pattern_add_color_stop_rgb(tile.get(), 0, palette.tileTop.r, palette.tileTop.g,
                                   palette.tileTop.b);
  cairo_pattern_add_color_stop_rgb(tile.get(), 1, palette.tileBottom.r, palette.tileBottom.g,
                                   palette.tileBottom.b);
  cairo_set_source(cr, tile.get());
  cairo_fill(cr);

  roundedRect(cr, 56, 48, 126, 160, 18);
  setSource(cr, palette.page);
  cairo_fill(cr);

  setSource(cr, palette.lines);
  cairo_set_line_width(cr, 14);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 3; ++i) {
    const double y = 92 + i * 36;
    cairo_move_to(cr, 82, y);
    cairo_line_to(cr, i == 2 ? 126 : 156, y);
  }
  cairo_stroke(cr);

  roundedRect(cr, 196, 72, 28, 112, 14);
  setSource(cr, palette.bar);
  cairo_fill(cr);

  if (cairo_surface_write_to_png(surface.get(), argv[1]) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
