// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for the end-to-end tests on Wayland: a headless sway with layer shell that this
// executable starts before GTK connects to it, and ends by its process id afterwards. Without
// sway the tests skip themselves.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdlib>

#include "tests/host/headless_sway.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  int result = 0;
  {
    pelmora::HeadlessSway sway;
    bool connected = false;
    if (sway.running()) {
      setenv("XDG_RUNTIME_DIR", sway.runtime().c_str(), 1);
      setenv("WAYLAND_DISPLAY", sway.socket().c_str(), 1);
      setenv("GDK_BACKEND", "wayland", 1);
      connected = gtk_init_check(&argc, &argv);
    }
    if (connected) Gtk::Main::init_gtkmm_internals();
    result = RUN_ALL_TESTS();
    if (connected) gdk_display_close(gdk_display_get_default());
  }
  return result;
}
