// SPDX-License-Identifier: GPL-3.0-or-later
// The bar on a real Wayland compositor with layer shell: a headless sway that this executable
// starts before GTK connects to it, and ends by its process id when the tests are done.
#include <grp.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/host/headless_sway.h"
#include "tests/host/rail_harness.h"

namespace pelmora {
namespace {

HeadlessSway* gSway = nullptr;

class WaylandRailTest : public RailHarness {
 protected:
  void SetUp() override {
    if (!gSway || !gSway->running()) GTEST_SKIP() << "sway is not installed or did not start";
    RailHarness::SetUp();
  }

  static std::vector<std::string> ids(const ValueMap& state) {
    std::vector<std::string> result;
    for (const Value& monitor : state.at("monitors").asList()) {
      result.push_back(monitor.get("id")->asString());
    }
    return result;
  }
};

TEST_F(WaylandRailTest, BarOnOutputsByName) {
  start();
  ValueMap s = state("initialize");
  EXPECT_EQ(s.at("backend"), Value("wayland"));
  EXPECT_EQ(s.at("available"), Value(true));
  EXPECT_EQ(ids(s), std::vector<std::string>{"HEADLESS-1"});
  EXPECT_EQ(s.at("monitors").asList()[0].get("label")->asString(), "HEADLESS-1 \u00b7 headless");

  s = state("configure", ValueMap{{"enabled", true}, {"monitor", "HEADLESS-2"}});
  ASSERT_NE(_rail->railWindow(), nullptr);
  EXPECT_TRUE(gtk_layer_is_layer_window(_rail->railWindow()));
  EXPECT_TRUE(gtk_layer_get_anchor(_rail->railWindow(), GTK_LAYER_SHELL_EDGE_RIGHT));
  EXPECT_FALSE(gtk_layer_get_anchor(_rail->railWindow(), GTK_LAYER_SHELL_EDGE_TOP));
  // The chosen output is not there yet: the bar falls back to the first one.
  GdkDisplay* display = gdk_display_get_default();
  EXPECT_EQ(gtk_layer_get_monitor(_rail->railWindow()),
            nullptr == gdk_display_get_primary_monitor(display)
                ? gdk_display_get_monitor(display, 0)
                : gdk_display_get_primary_monitor(display));

  _changed.clear();
  ASSERT_TRUE(gSway->swaymsg({"create_output"}));
  ASSERT_TRUE(testing::pumpUntil([&] { return !_changed.empty(); }));
  testing::settle();
  g_usleep(200000);
  testing::settle();
  // The output's arrival and its later geometry and work-area notifications may each refresh the
  // list, but the very first "changed" already carries the complete new list.
  ASSERT_FALSE(_changed.empty());
  for (const Value& changed : _changed) {
    EXPECT_EQ(ids(changed.asMap()), (std::vector<std::string>{"HEADLESS-1", "HEADLESS-2"}));
  }
  ASSERT_EQ(gdk_display_get_n_monitors(display), 2);
  GdkMonitor* chosen = gtk_layer_get_monitor(_rail->railWindow());
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen, gdk_display_get_monitor(display, 1));

  // Back to automatic, then to the first output by name.
  state("configure", ValueMap{{"monitor", "HEADLESS-1"}});
  EXPECT_EQ(gtk_layer_get_monitor(_rail->railWindow()), gdk_display_get_monitor(display, 0));
  s = state("configure", ValueMap{{"edge", "left"}});
  EXPECT_TRUE(gtk_layer_get_anchor(_rail->railWindow(), GTK_LAYER_SHELL_EDGE_LEFT));
  EXPECT_FALSE(gtk_layer_get_anchor(_rail->railWindow(), GTK_LAYER_SHELL_EDGE_RIGHT));
  EXPECT_EQ(gtk_layer_get_keyboard_mode(_rail->railWindow()), GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  state("expand");
  EXPECT_EQ(gtk_layer_get_keyboard_mode(_rail->railWindow()),
            GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
}

}  // namespace
}  // namespace pelmora

#ifdef __SANITIZE_ADDRESS__
// libwayland-client has no frame pointers, so the fast unwinder stops inside it and the leak
// suppression for gtk-layer-shell's process-long registry (tests/lsan.supp) would never match.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  int result = 0;
  {
    pelmora::HeadlessSway sway;
    if (sway.running()) {
      setenv("XDG_RUNTIME_DIR", sway.runtime().c_str(), 1);
      setenv("WAYLAND_DISPLAY", sway.socket().c_str(), 1);
      setenv("GDK_BACKEND", "wayland", 1);
      if (gtk_init_check(&argc, &argv)) pelmora::gSway = &sway;
    }
    result = RUN_ALL_TESTS();
    if (pelmora::gSway) gdk_display_close(gdk_display_get_default());
  }
  return result;
}
