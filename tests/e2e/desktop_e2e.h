// SPDX-License-Identifier: GPL-3.0-or-later
// The host's start in miniature with the real application library: a main window with the
// engine's main view and the bar controller, as the program builds them, so that a test can look
// into both windows and drive them.
#pragma once

#include <gtest/gtest.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/desktop_rail.h"
#include "host/rail_geometry.h"
#include "tests/support/gui_test_support.h"
#include "toolkit/engine.h"
#include "toolkit/project.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

// The Wayland executable's cases carry a name of their own in CTest.
#ifdef PELMORA_E2E_WAYLAND
#define DesktopEndToEnd DesktopWaylandEndToEnd
#endif

namespace pelmora {

namespace fs = std::filesystem;

// GLib reads XDG_DATA_HOME once, so every test of the executable shares one data folder.
inline const fs::path& dataHome() {
  static const fs::path path = [] {
    char tmpl[] = "/tmp/desktop-e2e-XXXXXX";
    fs::path p = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", p.c_str(), 1);
    return p;
  }();
  return path;
}
inline const bool kDataHomeSet = !dataHome().empty();

class DesktopEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef PELMORA_E2E_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) {
      GTEST_SKIP() << "sway is not installed or did not start";
    }
#endif
    fs::remove_all(dataHome() / "app.tarvo.pelmora");
    // One per process, as in the program: a second one cannot register on the same bus.
    static GtkApplication* application = [] {
      GtkApplication* a =
          gtk_application_new("app.tarvo.pelmora.desktope2e", G_APPLICATION_NON_UNIQUE);
      g_signal_connect(a, "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
      g_application_register(G_APPLICATION(a), nullptr, nullptr);
      return a;
    }();
    _application = application;
  }

  void TearDown() override {
    if (!_application) return;
    _rail.reset();
    GList* windows = g_list_copy(gtk_application_get_windows(_application));
    for (GList* w = windows; w; w = w->next) gtk_widget_destroy(GTK_WIDGET(w->data));
    g_list_free(windows);
    if (_engine) _engine->dispose();
    _engine.reset();
    testing::settle();
  }

  // As the program starts: main window, main view, bar controller, then the engine runs the
  // application library from the bundle.
  void start() {
    _engine = Engine::create(
        Project(PELMORA_BUNDLE_DIR "/lib/libpelmora_app.so", PELMORA_BUNDLE_DIR "/data/assets"));
    _mainWindow = GTK_WINDOW(gtk_application_window_new(_application));
    g_object_add_weak_pointer(G_OBJECT(_mainWindow), reinterpret_cast<gpointer*>(&_mainWindow));
    gtk_window_set_default_size(_mainWindow, 1000, 700);
    _mainView = _engine->createView();
    _rail = std::make_unique<DesktopRail>(_application, _mainWindow, _mainView);
    gtk_container_add(GTK_CONTAINER(_mainWindow), GTK_WIDGET(_mainView));
    gtk_widget_show_all(GTK_WIDGET(_mainWindow));
    testing::settle();
  }

  Gtk::Widget& mainView() {
    return *Glib::wrap(GTK_WIDGET(_mainView));
  }
  Gtk::Window& mainWindow() {
    return *Glib::wrap(_mainWindow);
  }
  // Throws while there is no bar, so that a test waiting for a control in it keeps waiting.
  Gtk::Widget& railView() {
    PelmoraView* view = _rail->railView();
    if (!view) throw std::runtime_error("no bar view");
    return *Glib::wrap(GTK_WIDGET(view));
  }
  Gtk::Window& railWindowWidget() {
    return *Glib::wrap(_rail->railWindow());
  }

  // As the window manager's close button does.
  void closeMainWindow() {
    gtk_window_close(_mainWindow);
    testing::settle();
  }

  // Runs the application's loop as the program does and tells whether it ends by itself, that
  // is, whether something asked the application to quit (the loop ends at once then).
  bool runEndsByItself() {
    struct Limit {
      GtkApplication* application;
      bool reached = false;
    } limit{_application};
    const guint source = g_timeout_add_seconds(
        10,
        [](gpointer data) -> gboolean {
          auto* l = static_cast<Limit*>(data);
          l->reached = true;
          g_application_quit(G_APPLICATION(l->application));
          return G_SOURCE_REMOVE;
        },
        &limit);
    g_application_run(G_APPLICATION(_application), 0, nullptr);
    if (!limit.reached) g_source_remove(source);
    return !limit.reached;
  }

  // The bar sits at `edge` of the monitor's work area in its collapsed or expanded size.
  void expectPlaced(const std::string& edge, bool expanded) {
    GtkWindow* rail = _rail->railWindow();
    ASSERT_NE(rail, nullptr);
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    const Rect wanted =
        RailGeometry::place({area.x, area.y, area.width, area.height}, expanded, edge);
    ASSERT_TRUE(testing::pumpUntil([&] {
      int width = 0;
      int height = 0;
      gtk_window_get_size(rail, &width, &height);
      return width == wanted.width && height == wanted.height;
    })) << edge
        << (expanded ? " expanded" : " collapsed");
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
      EXPECT_EQ(gtk_layer_get_anchor(rail, GTK_LAYER_SHELL_EDGE_LEFT), edge == "left");
      EXPECT_EQ(gtk_layer_get_anchor(rail, GTK_LAYER_SHELL_EDGE_RIGHT), edge == "right");
      EXPECT_EQ(gtk_layer_get_monitor(rail), monitor);
      return;
    }
#endif
    int x = 0;
    int y = 0;
    gtk_window_get_position(rail, &x, &y);
    EXPECT_EQ(x, wanted.x) << edge;
    EXPECT_EQ(y, wanted.y) << edge;
  }

  GtkApplication* _application = nullptr;
  std::shared_ptr<Engine> _engine;
  GtkWindow* _mainWindow = nullptr;
  PelmoraView* _mainView = nullptr;
  std::unique_ptr<DesktopRail> _rail;
};

}  // namespace pelmora
