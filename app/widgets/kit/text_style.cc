// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/text_style.h"

#include <pangomm/attrlist.h>

namespace pelmora {
namespace {

struct Look {
  Pango::Weight weight = Pango::WEIGHT_NORMAL;
  double scale = 1.0;      // relative to the window's font
  int absolutePixels = 0;  // a fixed size instead, when set
  bool monospace = false;
};

Look lookOf(TextStyle style) {
  switch (style) {
    case TextStyle::Display:
      return {Pango::WEIGHT_HEAVY, 1.8};
    case TextStyle::Headline:
      return {Pango::WEIGHT_BOLD, 1.4};
    case TextStyle::PageTitle:
      return {Pango::WEIGHT_BOLD, 1.3};
    case TextStyle::CardTitle:
      return {Pango::WEIGHT_ULTRABOLD, 1.2};
    case TextStyle::Body:
      return {};
    case TextStyle::Strong:
      return {Pango::WEIGHT_BOLD};
    case TextStyle::Label:
      return {Pango::WEIGHT_SEMIBOLD};
    case TextStyle::SmallLabel:
      return {Pango::WEIGHT_SEMIBOLD, 0.9};
    case TextStyle::Small:
      return {Pango::WEIGHT_NORMAL, 0.9};
    case TextStyle::Caption:
      return {Pango::WEIGHT_NORMAL, 0.85};
    case TextStyle::Overline:
      return {Pango::WEIGHT_BOLD, 0.8};
    case TextStyle::Code:
      return {Pango::WEIGHT_NORMAL, 1.0, 0, true};
    case TextStyle::Badge:
      return {Pango::WEIGHT_BOLD, 1.0, 12};
    case TextStyle::Status:
      return {Pango::WEIGHT_NORMAL, 1.0, 12};
  }
  return {};
}

}  // namespace

void styleText(Gtk::Label& label, TextStyle style, TextMark mark) {
  const Look look = lookOf(style);
  Pango::AttrList attributes;
  auto weight = Pango::Attribute::create_attr_weight(look.weight);
  attributes.insert(weight);
  if (look.absolutePixels > 0) {
    auto size = Pango::Attribute::create_attr_size_absolute(look.absolutePixels * PANGO_SCALE);
    attributes.insert(size);
  } else if (look.scale != 1.0) {
    auto scale = Pango::Attribute::create_attr_scale(look.scale);
    attributes.insert(scale);
  }
  if (look.monospace) {
    auto family = Pango::Attribute::create_attr_family("monospace");
    attributes.insert(family);
  }
  if (mark == TextMark::StruckThrough) {
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attributes.insert(strike);
  }
  label.set_attributes(attributes);
}

}  // namespace pelmora
