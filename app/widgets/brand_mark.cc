// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/brand_mark.h"

#include <gdkmm/general.h>

#include <algorithm>

#include "app/widgets/brand_images.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/window_context.h"

namespace pelmora {

BrandMark::BrandMark(int size) : _size(size) {
  nameControl(*this, "brand-mark");
  // The product's name stands beside it or the screen's title below it.
  hideFromScreenReaders(*this);
  set_size_request(size, size);
  set_valign(Gtk::ALIGN_CENTER);
  _refresh();
}

void BrandMark::on_style_updated() {
  Gtk::Image::on_style_updated();
  _refresh();
}

void BrandMark::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Image::on_hierarchy_changed(previousToplevel);
  _refresh();
}

void BrandMark::_refresh() {
  const WindowContext* window = windowContextOf(*this);
  const bool dark = window && window->theme().dark();
  if (_shown && dark == _dark) return;
  Glib::RefPtr<Gdk::Pixbuf> image = BrandImages::image(dark);
  _dark = dark;
  if (!image) {
    clear();
    return;
  }
  _shown = true;
  // Scaled for the window's scale factor so that the mark stays sharp on dense screens.
  const int scale = std::max(1, get_scale_factor());
  auto scaled = image->scale_simple(_size * scale, _size * scale, Gdk::INTERP_HYPER);
  auto surface = Gdk::Cairo::create_surface_from_pixbuf(scaled, scale);
  set(surface);
}

}  // namespace pelmora
