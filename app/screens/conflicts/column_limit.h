// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/bin.h>

namespace pelmora {

// Holds one child at most `maxWidth` wide, centred in whatever width it is given, and as tall as
// the child needs at the width it gets. Main thread only.
class ColumnLimit : public Gtk::Bin {
 public:
  explicit ColumnLimit(int maxWidth) : _maxWidth(maxWidth) {}

  int maxWidth() const { return _maxWidth; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int _maxWidth;
};

}  // namespace pelmora
