// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/pressable.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace {

struct PelmoraPressableAccessible {
  GtkContainerAccessible parent;
};

struct PelmoraPressableAccessibleClass {
  GtkContainerAccessibleClass parent_class;
};

void pelmora_pressable_accessible_action_init(AtkActionIface* iface);

G_DEFINE_TYPE_WITH_CODE(PelmoraPressableAccessible, pelmora_pressable_accessible,
                        GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION,
                                              pelmora_pressable_accessible_action_init))

void pelmora_pressable_accessible_initialize(AtkObject* object, gpointer data) {
  ATK_OBJECT_CLASS(pelmora_pressable_accessible_parent_class)->initialize(object, data);
  object->role = ATK_ROLE_PUSH_BUTTON;
}

void pelmora_pressable_accessible_class_init(PelmoraPressableAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->initialize = pelmora_pressable_accessible_initialize;
}

void pelmora_pressable_accessible_init(PelmoraPressableAccessible*) {}

// As GTK's own buttons: the action only works on a control that could be clicked now.
gboolean pressAction(AtkAction* action, gint index) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
  if (index != 0 || !widget || !gtk_widget_is_sensitive(widget) ||
      !gtk_widget_get_visible(widget)) {
    return FALSE;
  }
  auto* pressable = dynamic_cast<pelmora::Pressable*>(Glib::wrap(widget));
  if (!pressable) return FALSE;
  pressable->press();
  return TRUE;
}

gint actionCount(AtkAction*) {
  return 1;
}

const gchar* actionName(AtkAction*, gint index) {
  return index == 0 ? "click" : nullptr;
}

void pelmora_pressable_accessible_action_init(AtkActionIface* iface) {
  iface->do_action = pressAction;
  iface->get_n_actions = actionCount;
  iface->get_name = actionName;
}

void pressableClassInit(void* widgetClass, void*) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(widgetClass),
                                       pelmora_pressable_accessible_get_type());
}

}  // namespace

namespace pelmora {

Pressable::Pressable() : Glib::ExtraClassInit(pressableClassInit) {}

}  // namespace pelmora
