// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/interim_home_screen.h"

#include <pangomm/attrlist.h>

#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"

namespace pelmora {

InterimHomeScreen::InterimHomeScreen(PelmoraApp& app)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), _app(app) {
  set_name("home-screen");
  _topBar.get_style_context()->add_class("top-bar");
  _topBar.pack_start(_brand, Gtk::PACK_EXPAND_WIDGET);
  pack_start(_topBar, Gtk::PACK_SHRINK);

  _card.set_name("entry-count-card");
  _card.get_style_context()->add_class("card");
  _card.set_margin_top(24);
  _card.set_margin_start(24);
  _card.set_margin_end(24);
  _card.set_halign(Gtk::ALIGN_START);
  _countCaption.set_xalign(0);
  _countCaption.get_style_context()->add_class("dim-label");
  _count.set_name("entry-count");
  _count.set_xalign(0);
  Pango::AttrList large;
  auto size = Pango::Attribute::create_attr_size_absolute(36 * PANGO_SCALE);
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  large.insert(size);
  large.insert(weight);
  _count.set_attributes(large);
  _card.pack_start(_countCaption, Gtk::PACK_SHRINK);
  _card.pack_start(_count, Gtk::PACK_SHRINK);
  pack_start(_card, Gtk::PACK_SHRINK);

  _error.set_name("load-error");
  _error.set_line_wrap(true);
  _error.set_selectable(true);
  _error.set_xalign(0);
  _error.set_margin_start(24);
  _error.set_margin_end(24);
  _error.set_margin_top(16);
  pack_start(_error, Gtk::PACK_SHRINK);

  _version.set_valign(Gtk::ALIGN_END);
  _version.set_vexpand(true);
  _version.set_margin_bottom(16);
  pack_start(_version, Gtk::PACK_EXPAND_WIDGET);

  show_all_children();
  _listener = app.controller().dataListeners().add([this] { _refresh(); });
  _refresh();
}

void InterimHomeScreen::_refresh() {
  const NotesController& controller = _app.controller();
  _countCaption.set_text(_app.language().tr("All entries"));
  _count.set_text(std::to_string(controller.notebook().items().size()));
  const auto& error = controller.error();
  _error.set_text(error ? *error : std::string());
  _error.set_visible(error.has_value());
}

}  // namespace pelmora
