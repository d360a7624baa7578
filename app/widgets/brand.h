// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/widgets/brand_mark.h"

namespace pelmora {

// The mark next to the product name in extra-bold type, large (mark 70, name 32) or normal
// (mark 42, name 23); the name is cut with an ellipsis when short of room. Main thread only.
class Brand : public Gtk::Box {
 public:
  explicit Brand(bool large);

  const BrandMark& mark() const { return _mark; }
  const Gtk::Label& name() const { return _name; }

 private:
  BrandMark _mark;
  Gtk::Label _name;
};

}  // namespace pelmora
