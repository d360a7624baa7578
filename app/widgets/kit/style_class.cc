// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/style_class.h"

#include <gtkmm/stylecontext.h>

namespace pelmora {

void setStyleClass(Gtk::Widget& widget, const char* styleClass, bool on) {
  auto style = widget.get_style_context();
  if (on) {
    style->add_class(styleClass);
  } else {
    style->remove_class(styleClass);
  }
}

}  // namespace pelmora
