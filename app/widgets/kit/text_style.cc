// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/text_style.h"

#include <glib.h>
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

// The Hebrew, Arabic, Syriac, Thaana, N'Ko and related blocks, with their presentation forms.
bool rightToLeftLetter(gunichar c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}

// Whether the first letter of `text` belongs to a right-to-left script; digits, punctuation and
// emoji before it decide nothing.
bool startsRightToLeft(const std::string& text) {
  if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return false;
  for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if (rightToLeftLetter(c)) return true;
    if (g_unichar_isalpha(c)) return false;
  }
  return false;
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
  // Pango inserts a hyphen where it has to break a word that does not fit the line, which turns
  // a file name or a word of another language into one that was never written.
  auto noHyphens = Pango::Attribute::create_attr_insert_hyphens(false);
  attributes.insert(noHyphens);
  if (mark == TextMark::StruckThrough) {
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attributes.insert(strike);
  }
  label.set_attributes(attributes);
}

void setContentText(Gtk::Label& label, const std::string& text) {
  const bool rightToLeft = startsRightToLeft(text);
  label.set_text(text);
  label.set_xalign(rightToLeft ? 1.0f : 0.0f);
  label.set_justify(rightToLeft ? Gtk::JUSTIFY_RIGHT : Gtk::JUSTIFY_LEFT);
}

}  // namespace pelmora
