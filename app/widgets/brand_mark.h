// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/image.h>

namespace pelmora {

// The product's mark, square at `size` logical pixels: the dark-surface image when its window
// shows the dark theme, the light one otherwise; it follows theme changes. Shows nothing until
// BrandImages are loaded. Main thread only.
class BrandMark : public Gtk::Image {
 public:
  explicit BrandMark(int size);

  int size() const { return _size; }
  // Whether the mark currently shows the dark-surface image.
  bool showsDark() const { return _dark; }

 protected:
  void on_style_updated() override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  void _refresh();

  int _size;
  bool _dark = false;
  bool _shown = false;
};

}  // namespace pelmora
