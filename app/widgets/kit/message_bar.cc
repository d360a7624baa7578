// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/message_bar.h"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include "app/widgets/kit/control_name.h"

namespace pelmora {

MessageBar::MessageBar(Clock& clock) : _clock(clock) {
  nameControl(*this, "transient-message");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_END);
  set_margin_bottom(24);
  set_margin_start(24);
  set_margin_end(24);
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  set_transition_duration(200);
  set_can_focus(false);

  _frame.get_style_context()->add_class("transient-message");
  nameControl(_label, "transient-message-text");
  _label.set_line_wrap(true);
  _label.set_max_width_chars(60);
  _label.set_xalign(0);
  atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(_label.gobj())), ATK_ROLE_NOTIFICATION);
  _frame.pack_start(_label, Gtk::PACK_EXPAND_WIDGET);
  add(_frame);
  _frame.show_all();
  set_reveal_child(false);
}

void MessageBar::present(const std::string& text) {
  _label.set_text(text);
  show();
  set_reveal_child(true);
  _timer = _clock.startTimer(kShownFor, [this] { set_reveal_child(false); });
}

std::string MessageBar::text() const {
  return get_reveal_child() ? std::string(_label.get_text()) : std::string();
}

}  // namespace pelmora
