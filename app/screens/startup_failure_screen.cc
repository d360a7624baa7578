// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/startup_failure_screen.h"

#include "app/widgets/kit/control_name.h"
#include "app/widgets/widget_styles.h"

namespace pelmora {

StartupFailureScreen::StartupFailureScreen(std::string_view failureText)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  WidgetStyles::install();
  nameControl(*this, "startup-failure");
  get_style_context()->add_class("pelmora-startup-failure");
  nameControl(_label, "startup-failure-text");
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

std::string StartupFailureScreen::textFor(std::string_view failureText) {
  return "pelmora\nDie lokale Ablage konnte nicht geöffnet werden. / Local storage could not be "
         "opened.\n" +
         std::string(failureText);
}

}  // namespace pelmora
