// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/startup_failure_screen.h"

namespace pelmora {

StartupFailureScreen::StartupFailureScreen(std::string_view failureText)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("startup-failure");
  get_style_context()->add_class("pelmora-startup-failure");
  _provider->load_from_data(
      ".pelmora-startup-failure { background-color: #FFFFFF; color: #1B1B1B; }\n"
      ".pelmora-startup-failure label { color: #1B1B1B; font-family: \"Noto Sans\"; }\n");
  if (auto screen = Gdk::Screen::get_default()) {
    Gtk::StyleContext::add_provider_for_screen(screen, _provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  _label.set_name("startup-failure-text");
  _label.set_text(textFor(failureText));
  _label.set_selectable(true);
  _label.set_line_wrap(true);
  _label.set_justify(Gtk::JUSTIFY_CENTER);
  _label.set_halign(Gtk::ALIGN_CENTER);
  _label.set_valign(Gtk::ALIGN_CENTER);
  _label.set_vexpand(true);
  _label.set_margin_start(24);
  _label.set_margin_end(24);
  _label.set_margin_top(24);
  _label.set_margin_bottom(24);
  pack_start(_label, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

StartupFailureScreen::~StartupFailureScreen() {
  if (auto screen = Gdk::Screen::get_default()) {
    Gtk::StyleContext::remove_provider_for_screen(screen, _provider);
  }
}

std::string StartupFailureScreen::textFor(std::string_view failureText) {
  return "pelmora\nDie lokale Ablage konnte nicht geöffnet werden. / Local storage could not be "
         "opened.\n" +
         std::string(failureText);
}

}  // namespace pelmora
