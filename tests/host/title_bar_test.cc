// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/title_bar.h"

#include <atk/atk.h>
#include <gtest/gtest.h>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace pelmora {
namespace {

TEST(TitleBarTest, HeaderBarOnlyUnderWaylandAndGnomeShell) {
  EXPECT_TRUE(TitleBar::wantsHeaderBar(false, nullptr));
  EXPECT_TRUE(TitleBar::wantsHeaderBar(false, "Metacity"));
  EXPECT_TRUE(TitleBar::wantsHeaderBar(true, "GNOME Shell"));
  EXPECT_FALSE(TitleBar::wantsHeaderBar(true, "GNOME Shell 45"));
  EXPECT_FALSE(TitleBar::wantsHeaderBar(true, "Xfwm4"));
  EXPECT_FALSE(TitleBar::wantsHeaderBar(true, nullptr));
}

// On the test display: Xvfb without a window manager, or headless sway.
TEST(TitleBarTest, InstallsWhatTheDisplayCallsFor) {
  if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  TitleBar::install(GTK_WINDOW(window));
  GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(window));
#ifdef GDK_WINDOWING_WAYLAND
  const bool wayland = GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
#else
  const bool wayland = false;
#endif
  if (wayland) {
    ASSERT_TRUE(GTK_IS_HEADER_BAR(bar));
    EXPECT_STREQ(gtk_widget_get_name(bar), "pelmora-titlebar");
    EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(bar)), "pelmora");
    EXPECT_EQ(gtk_header_bar_get_subtitle(GTK_HEADER_BAR(bar)), nullptr);
    EXPECT_STREQ(gtk_header_bar_get_decoration_layout(GTK_HEADER_BAR(bar)),
                 ":minimize,maximize,close");
    EXPECT_TRUE(gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(bar)));
  } else {
    EXPECT_EQ(bar, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "pelmora");
  }
  gtk_widget_destroy(window);
}

TEST(TitleBarTest, ScreenReadersHearTheTitleNotTheApplicationId) {
  g_set_prgname("app.tarvo.pelmora");
  TitleBar::announceApplication();
  EXPECT_STREQ(atk_object_get_name(atk_get_root()), "pelmora");
  EXPECT_STREQ(g_get_prgname(), "app.tarvo.pelmora") << "windows still match their desktop file";
}

}  // namespace
}  // namespace pelmora
