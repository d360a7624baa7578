// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

// The host's application object "MyApplication": one instance per desktop session (through the
// application id on the session bus) and per profile (through "instance.lock"). The first
// activation builds the hidden main window with the application's main view, the edge-bar
// controller and the clipboard channel, and shows the window once the view has drawn its first
// frame; later activations, including a second start in the same session, present it again.
// Run it with g_application_run(): the exit status is 0, or 1 when the profile lock or the
// session registration failed. GTK main thread only.
G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// Sets the program name and creates the application with id "app.tarvo.pelmora" and no flags.
// The caller owns the returned reference.
MyApplication* my_application_new();
