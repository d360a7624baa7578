// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/control_name.h"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <string>

namespace pelmora {

void nameControl(Gtk::Widget& widget, std::string_view id, std::string_view accessibleName) {
  const std::string identifier(id);
  widget.set_name(identifier);
  AtkObject* accessible = gtk_widget_get_accessible(widget.gobj());
  atk_object_set_accessible_id(accessible, identifier.c_str());
  if (!accessibleName.empty()) setAccessibleName(widget, accessibleName);
}

void setAccessibleName(Gtk::Widget& widget, std::string_view accessibleName) {
  AtkObject* accessible = gtk_widget_get_accessible(widget.gobj());
  atk_object_set_name(accessible, std::string(accessibleName).c_str());
}

}  // namespace pelmora
