// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/container.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <string>

#include "tests/support/fake_clock.h"

namespace pelmora::testing {

// Wraps GTK objects in their gtkmm classes; gui_main.cc initialises only GTK itself.
class GtkmmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Gtk::Main::init_gtkmm_internals(); }
};
// gtest owns registered environments.
inline ::testing::Environment* const gtkmmEnvironment =
    ::testing::AddGlobalTestEnvironment(new GtkmmEnvironment);

// The first widget named `name` below `root` (depth first), or null.
inline Gtk::Widget* findByName(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = findByName(*child, name)) return found;
    }
  }
  return nullptr;
}

// Lets GTK lay out and draw what is pending.
inline void settle() {
  for (int i = 0; i < 5; ++i) {
    while (gtk_events_pending()) gtk_main_iteration_do(false);
    FakeClock::drainMainContext();
  }
}

// Presses `keyval` on `widget` as the keyboard would.
inline bool pressKey(Gtk::Widget& widget, guint keyval) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->key.keyval = keyval;
  event->key.send_event = TRUE;
  GdkDisplay* display = gdk_window_get_display(event->key.window);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  const bool handled = gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
  return handled;
}

}  // namespace pelmora::testing
