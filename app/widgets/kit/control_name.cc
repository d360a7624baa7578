// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/control_name.h"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <string>

#include "toolkit/glib_handles.h"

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

void hideFromScreenReaders(Gtk::Widget& widget) {
  atk_object_set_role(gtk_widget_get_accessible(widget.gobj()), ATK_ROLE_REDUNDANT_OBJECT);
}

void hideIconsFromScreenReaders(Gtk::Entry& entry) {
  // The entry's accessible children are its icons; GTK keeps each while the icon is set.
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(entry.gobj()));
  const int count = atk_object_get_n_accessible_children(accessible);
  for (int i = 0; i < count; ++i) {
    const ObjectPtr<AtkObject> icon(atk_object_ref_accessible_child(accessible, i));
    if (icon) atk_object_set_role(icon.get(), ATK_ROLE_REDUNDANT_OBJECT);
  }
}

}  // namespace pelmora
