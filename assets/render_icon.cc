// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the window icon: a green tile with an open notebook page and a narrow bar at its edge;
// or, with --symbolic, the desktop's one-colour form of it: the page with its lines cut out and
// the bar, on a 16 x 16 canvas that the desktop recolours.
// Usage: pelmora_render_icon OUTPUT.png SIZE
//        pelmora_render_icon --symbolic OUTPUT.svg
#include <cairo-svg.h>
#include <cairo.h>

#include <cstring>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

int renderSymbolic(const char* path) {
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(cairo_svg_surface_create(path, 16, 16));
  cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
  std::unique_ptr<cairo_t, ContextFree> context(cairo_create(surface.get()));
  cairo_t* cr = context.get();
  cairo_set_source_rgb(cr, 0.180, 0.204, 0.212);  // #2e3436, the usual symbolic grey
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  roundedRect(cr, 1.5, 1, 9.5, 14, 1.5);
  for (int i = 0; i < 4; ++i) {
    cairo_rectangle(cr, 3.5, 3.5 + i * 2.5, i == 3 ? 3.5 : 5.5, 1.25);
  }
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  roundedRect(cr, 12.25, 4, 2.5, 8, 1.25);
  cairo_fill(cr);
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--symbolic") == 0) return renderSymbolic(argv[2]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.png SIZE | --symbolic OUTPUT.svg\n", argv[0]);
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size < 16 || size > 1024) return 2;
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  std::unique_ptr<cairo_t, ContextFree> context(cairo_create(surface.get()));
  cairo_t* cr = context.get();
  cairo_scale(cr, size / 256.0, size / 256.0);

  // Tile.
  roundedRect(cr, 8, 8, 240, 240, 52);
  cairo_pattern_t* tile = cairo_pattern_create_linear(0, 8, 0, 248);
  cairo_pattern_add_color_stop_rgb(tile, 0, 0.24, 0.64, 0.45);
  cairo_pattern_add_color_stop_rgb(tile, 1, 0.13, 0.45, 0.32);
  cairo_set_source(cr, tile);
  cairo_fill(cr);
  cairo_pattern_destroy(tile);

  // Page.
  roundedRect(cr, 62, 50, 122, 156, 14);
  cairo_set_source_rgb(cr, 0.957, 0.984, 0.969);
  cairo_fill(cr);
  // Lines of writing.
  cairo_set_source_rgb(cr, 0.55, 0.75, 0.65);
  cairo_set_line_width(cr, 9);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 4; ++i) {
    const double y = 86 + i * 28;
    cairo_move_to(cr, 84, y);
    cairo_line_to(cr, i == 3 ? 130 : 162, y);
  }
  cairo_stroke(cr);

  // The edge bar beside the page.
  roundedRect(cr, 196, 78, 24, 100, 12);
  cairo_set_source_rgb(cr, 0.847, 0.953, 0.898);
  cairo_fill(cr);

  if (cairo_surface_write_to_png(surface.get(), argv[1]) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
