// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/pending_screen.h"

#include <pangomm/attrlist.h>

#include "app/screens/pelmora_app.h"

namespace pelmora {

PendingScreen::PendingScreen(std::string name, std::string title, bool translateTitle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      _titleText(std::move(title)),
      _translateTitle(translateTitle) {
  set_name(name);
  _topBar.get_style_context()->add_class("top-bar");
  _back.set_name("back");
  _back.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  _back.get_style_context()->add_class("flat");
  _back.signal_clicked().connect([this] {
    if (PelmoraApp* app = PelmoraApp::of(*this)) app->stack().remove(*this);
  });
  _topBar.pack_start(_back, Gtk::PACK_SHRINK);
  _title.set_name("screen-title");
  _title.set_xalign(0);
  _title.set_ellipsize(Pango::ELLIPSIZE_END);
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  auto size = Pango::Attribute::create_attr_scale(1.3);
  bold.insert(weight);
  bold.insert(size);
  _title.set_attributes(bold);
  _topBar.pack_start(_title, Gtk::PACK_EXPAND_WIDGET);
  pack_start(_topBar, Gtk::PACK_SHRINK);

  _notice.set_name("pending-notice");
  _notice.set_line_wrap(true);
  _notice.set_justify(Gtk::JUSTIFY_CENTER);
  _notice.get_style_context()->add_class("dim-label");
  _notice.set_margin_start(24);
  _notice.set_margin_end(24);
  pack_start(_notice, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  _translate();
}

void PendingScreen::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Box::on_hierarchy_changed(previousToplevel);
  _translate();
}

void PendingScreen::_translate() {
  const PelmoraApp* app = PelmoraApp::of(*this);
  const WindowLanguage language = app ? app->language() : WindowLanguage("de");
  const std::string back = language.tr("Back");
  _back.set_tooltip_text(back);
  _back.get_accessible()->set_name(back);
  _title.set_text(_translateTitle ? language.tr(_titleText) : _titleText);
  _notice.set_text(language.tr("This screen comes in a later version."));
}

}  // namespace pelmora
