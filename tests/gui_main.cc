// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for tests that build real widgets: GTK needs a display (Xvfb under `make test`).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (CTest's discovery) needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "GTK cannot open a display; run the GUI tests under xvfb-run\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
