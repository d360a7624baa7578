// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/brand.h"

#include <pangomm/attrlist.h>

#include "app/widgets/kit/control_name.h"

namespace pelmora {

Brand::Brand(bool large)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, large ? 16 : 12), _mark(large ? 70 : 42) {
  nameControl(*this, "brand");
  nameControl(_name, "brand-name");
  _name.set_text("pelmora");
  _name.set_ellipsize(Pango::ELLIPSIZE_END);
  _name.set_xalign(0);
  // The name is part of the mark, at the brand's own fixed sizes, not a text style that follows
  // the desktop's text scale.
  Pango::AttrList attributes;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_ULTRABOLD);
  auto size = Pango::Attribute::create_attr_size_absolute((large ? 32 : 23) * PANGO_SCALE);
  attributes.insert(weight);
  attributes.insert(size);
  _name.set_attributes(attributes);
  pack_start(_mark, Gtk::PACK_SHRINK);
  pack_start(_name, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

}  // namespace pelmora
