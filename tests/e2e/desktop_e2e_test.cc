// SPDX-License-Identifier: GPL-3.0-or-later
// The edge bar end to end: the host's real bar controller and engine running the real application
// library, driven as a user would, through its controls and keys. The same cases run on X11
// (Xvfb) and, in the Wayland executable, on a headless compositor with layer shell.
#include "tests/e2e/desktop_e2e.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/switch.h>

#include <fstream>

#include "toolkit/glib_handles.h"

#include "app/models/json.h"
#include "tests/models/model_fixtures.h"

namespace pelmora {
namespace {

using testing::findShown;
using testing::pumpUntil;
using testing::settle;

// Two entries before the start: an ordinary note and one changed on two devices.
void seedWorkspace() {
  const ValueMap base = testing::with(testing::validEntry("c1", "Shared"), "section", "note");
  const std::string text =
      testing::document({testing::record("r0", "item:n1", testing::validEntry("n1", "Plain note")),
                         testing::record("r1", "item:c1", base),
                         testing::record("r2", "item:c1", testing::with(base, "body", "one"),
                                         {"r1"}, "2024-01-02T10:00:00.000Z"),
                         testing::record("r3", "item:c1", testing::with(base, "body", "two"),
                                         {"r1"}, "2024-01-02T10:00:00.000Z")});
  const fs::path file = dataHome() / "seed.json";
  std::ofstream(file) << text;
  const std::string command =
      std::string(PELMORA_BUNDLE_DIR "/pelmora-cli import-backup ") + file.string();
  gint status = 1;
  ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << command;
}

std::string iconOf(Gtk::Widget& root, const std::string& button) {
  auto* image = dynamic_cast<Gtk::Image*>(testing::shown<Gtk::Button>(root, button).get_image());
  return image ? std::string(image->get_icon_name()) : std::string();
}

// Opens the settings from the home screen (F10) and switches the bar on.
void enableInSettingsOf(Gtk::Window& window, Gtk::Widget& view, DesktopRail& rail) {
  testing::pressKey(window, GDK_KEY_F10);
  ASSERT_TRUE(pumpUntil([&] { return findShown(view, "desktop-rail-enabled") != nullptr; }));
  testing::shown<Gtk::Switch>(view, "desktop-rail-enabled").set_active(true);
  ASSERT_TRUE(pumpUntil([&] { return rail.railWindow() != nullptr; }));
}
#define enableInSettings() \
  ASSERT_NO_FATAL_FAILURE(enableInSettingsOf(mainWindow(), mainView(), *_rail))

TEST_F(DesktopEndToEnd, TheBarKeepsTheAppAtTheEdgeAndOpensEverythingInTheMainWindow) {
  seedWorkspace();
  start();
  ASSERT_TRUE(pumpUntil([&] { return findShown(mainView(), "home-screen") != nullptr; },
                        std::chrono::milliseconds(20000)))
      << "the main window shows the home screen";
  EXPECT_EQ(_rail->railWindow(), nullptr);

  // Enabling the bar in the settings creates it at the right edge of the monitor.
  enableInSettings();
  ASSERT_TRUE(pumpUntil([&] { return findShown(railView(), "rail-open-app") != nullptr; }));
  expectPlaced("right", false);
  EXPECT_EQ(std::string(gtk_window_get_title(_rail->railWindow())), "pelmora \u00b7 Leiste");
  EXPECT_EQ(iconOf(railView(), "rail-expand"), "go-previous-symbolic");

  // Closing the main window keeps the application in the bar; "Open pelmora" brings it back.
  closeMainWindow();
  ASSERT_TRUE(pumpUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(_mainWindow)); }));
  ASSERT_NE(_rail->railWindow(), nullptr);
  testing::click(railView(), "rail-open-app");
  ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_visible(GTK_WIDGET(_mainWindow)); }));

  // Expanding, and Escape collapsing.
  testing::click(railView(), "rail-expand");
  ASSERT_TRUE(pumpUntil([&] { return findShown(railView(), "rail-search") != nullptr; }));
  expectPlaced("right", true);
  testing::pressKey(railWindowWidget(), GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return findShown(railView(), "rail-open-app") != nullptr; }));
  expectPlaced("right", false);

  // An entry in conflict opens the conflicts screen in the main window.
  testing::click(railView(), "rail-expand");
  ASSERT_TRUE(pumpUntil([&] { return findShown(railView(), "rail-search") != nullptr; }));
  testing::shown<Gtk::Entry>(railView(), "rail-search").set_text("shared");
  ASSERT_TRUE(pumpUntil([&] { return findShown(railView(), "rail-card") != nullptr; }));
  settle();
  // As assistive technology presses it (the card's one action).
  Gtk::Widget* card = findShown(railView(), "rail-card");
  ASSERT_NE(card, nullptr);
  AtkObject* accessible = gtk_widget_get_accessible(card->gobj());
  ASSERT_TRUE(ATK_IS_ACTION(accessible));
  EXPECT_EQ(std::string(atk_object_get_name(accessible)), "Shared");
  atk_action_do_action(ATK_ACTION(accessible), 0);
  ASSERT_TRUE(pumpUntil([&] { return findShown(mainView(), "conflicts-screen") != nullptr; }))
      << "the conflicts screen in the main window";

  // Ctrl+N in the bar opens a new entry in the main window.
  testing::pressKey(railWindowWidget(), GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(pumpUntil([&] { return findShown(mainView(), "entry-screen") != nullptr; }))
      << "a new entry's editor in the main window";

  // Back to the settings: the editor and the conflicts screen close with Escape.
  for (const char* screen : {"entry-screen", "conflicts-screen"}) {
    SCOPED_TRACE(screen);
    testing::pressKey(mainWindow(), GDK_KEY_Escape);
    ASSERT_TRUE(pumpUntil([&] { return findShown(mainView(), screen) == nullptr; }));
  }
  ASSERT_TRUE(pumpUntil([&] { return findShown(mainView(), "desktop-rail-edge") != nullptr; }));

  // The left edge mirrors the bar and its chevrons.
  testing::pressKey(railWindowWidget(), GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return findShown(railView(), "rail-open-app") != nullptr; }));
  testing::shown<Gtk::ComboBoxText>(mainView(), "desktop-rail-edge").set_active_id("left");
  ASSERT_TRUE(pumpUntil([&] { return iconOf(railView(), "rail-expand") == "go-next-symbolic"; }));
  expectPlaced("left", false);
  testing::click(railView(), "rail-expand");
  ASSERT_TRUE(pumpUntil([&] { return findShown(railView(), "rail-collapse") != nullptr; }));
  EXPECT_EQ(iconOf(railView(), "rail-collapse"), "go-previous-symbolic");
  expectPlaced("left", true);

  // Quitting asks first; going back leaves everything running.
  testing::click(railView(), "rail-quit");
  Gtk::Window* dialog = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (dialog = testing::findWindow("rail-quit-dialog")); }));
  testing::click(*dialog, "rail-quit-back");
  settle();
  EXPECT_NE(_rail->railWindow(), nullptr);

  // Disabling the bar removes it, and closing the window then ends the application.
  testing::shown<Gtk::Switch>(mainView(), "desktop-rail-enabled").set_active(false);
  ASSERT_TRUE(pumpUntil([&] { return _rail->railWindow() == nullptr; }));
  closeMainWindow();
  ASSERT_TRUE(pumpUntil([&] { return _mainWindow == nullptr; })) << "the main window is closed";
}

// The title bar's colour as the host's style sheet sets it.
std::string titleBarColour(GtkWidget* titleBar) {
  GdkRGBA colour{};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_get_background_color(gtk_widget_get_style_context(titleBar),
                                         GTK_STATE_FLAG_NORMAL, &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
  CharPtr text(gdk_rgba_to_string(&colour));
  return text.get();
}

TEST_F(DesktopEndToEnd, TheTitleBarTakesTheThemesColours) {
  start();
  ASSERT_TRUE(pumpUntil([&] { return findShown(mainView(), "home-screen") != nullptr; },
                        std::chrono::milliseconds(20000)));
  // A title bar of the name the host's sheet styles, as the main window has under Wayland.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* titleBar = gtk_header_bar_new();
  gtk_widget_set_name(titleBar, "pelmora-titlebar");
  gtk_window_set_titlebar(GTK_WINDOW(other), titleBar);
  gtk_widget_show_all(other);
  ASSERT_TRUE(pumpUntil([&] { return titleBarColour(titleBar) != "rgba(0,0,0,0)"; }));
  const std::string light = titleBarColour(titleBar);

  testing::pressKey(mainWindow(), GDK_KEY_F10);
  ASSERT_TRUE(pumpUntil([&] { return findShown(mainView(), "theme") != nullptr; }));
  testing::shown<Gtk::ComboBoxText>(mainView(), "theme").set_active_id("dark");
  ASSERT_TRUE(pumpUntil([&] { return titleBarColour(titleBar) != light; }))
      << "the dark theme's surface reaches the title bar";
  gtk_widget_destroy(other);
}

TEST_F(DesktopEndToEnd, QuitInTheBarEndsTheApplication) {
  start();
  ASSERT_TRUE(pumpUntil([&] { return findShown(mainView(), "home-screen") != nullptr; },
                        std::chrono::milliseconds(20000)));
  enableInSettings();
  ASSERT_TRUE(pumpUntil([&] { return findShown(railView(), "rail-expand") != nullptr; }));
  testing::click(railView(), "rail-expand");
  ASSERT_TRUE(pumpUntil([&] { return findShown(railView(), "rail-quit") != nullptr; }));
  testing::click(railView(), "rail-quit");
  Gtk::Window* dialog = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (dialog = testing::findWindow("rail-quit-dialog")); }));
  // Confirmed from inside the application's loop, which the request to quit then ends.
  g_idle_add(
      [](gpointer data) -> gboolean {
        testing::click(*static_cast<Gtk::Window*>(data), "rail-quit-quit");
        return G_SOURCE_REMOVE;
      },
      dialog);
  EXPECT_TRUE(runEndsByItself()) << "the application was asked to quit";
}

}  // namespace
}  // namespace pelmora
