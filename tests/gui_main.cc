// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for tests that build real widgets: GTK needs a display (Xvfb under `make test`).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (CTest's discovery) needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "GTK cannot open a display; run the GUI tests under xvfb-run\n");
    return 1;
  }
  // Lets gtkmm wrap what GTK made, so that tests may look at any widget through gtkmm.
  Gtk::Main::init_gtkmm_internals();
  return RUN_ALL_TESTS();
}
