// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/placeholder_screen.h"

namespace pelmora {

PlaceholderScreen::PlaceholderScreen() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  set_name("placeholder-screen");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  _title.set_markup("<span size=\"48000\" weight=\"bold\" foreground=\"#1F5F4A\">pelmora</span>");
  _title.set_name("placeholder-title");
  _subtitle.set_markup("<span size=\"14000\" foreground=\"#4A6B60\">Your personal notebook</span>");
  _subtitle.set_name("placeholder-subtitle");
  pack_start(_title, Gtk::PACK_SHRINK);
  pack_start(_subtitle, Gtk::PACK_SHRINK);
  show_all_children();
}

}  // namespace pelmora
