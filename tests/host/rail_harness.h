// SPDX-License-Identifier: GPL-3.0-or-later
// The host's start in miniature for the bar tests: a main window with the engine's main view, the
// bar controller, and a stand-in application library whose context the test uses to play the
// application's end of the desktop channel.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/desktop_rail.h"
#include "host/rail_geometry.h"
#include "tests/support/gui_test_support.h"
#include "toolkit/app_context.h"
#include "toolkit/engine.h"
#include "toolkit/method_channel.h"
#include "toolkit/task.h"

// Set by the stand-in application library when the engine starts it (rail_harness.cc).
extern pelmora::AppContext* gContext;

namespace pelmora {

namespace fs = std::filesystem;

// GLib reads XDG_DATA_HOME once, so every test of this executable shares one data folder.
inline const fs::path& dataHome() {
  static const fs::path path = [] {
    char tmpl[] = "/tmp/rail-test-XXXXXX";
    fs::path p = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", p.c_str(), 1);
    return p;
  }();
  return path;
}
inline const bool kDataHomeSet = !dataHome().empty();

inline fs::path settingsPath() {
  return dataHome() / "app.tarvo.pelmora" / "desktop.ini";
}

inline GtkApplication* application() {
  static GtkApplication* app = [] {
    GtkApplication* a = gtk_application_new("app.tarvo.pelmora.railtest", G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(a), nullptr, nullptr);
    return a;
  }();
  return app;
}

class RailHarness : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(dataHome() / "app.tarvo.pelmora"); }
  void TearDown() override {
    _app.reset();
    _rail.reset();
    GList* windows = g_list_copy(gtk_application_get_windows(application()));
    for (GList* w = windows; w; w = w->next) gtk_widget_destroy(GTK_WIDGET(w->data));
    g_list_free(windows);
    if (_engine) _engine->dispose();
    _engine.reset();
    gContext = nullptr;
    testing::settle();
  }

  // The host's start: main window, main view, the bar controller, then the engine runs the
  // stand-in application, which takes the application's end of the desktop channel.
  void start() {
    _engine = Engine::create(Project(PELMORA_RAIL_TEST_APP, PELMORA_BUNDLE_DIR "/data/assets"));
    _mainWindow = GTK_WINDOW(gtk_application_window_new(application()));
    gtk_window_set_default_size(_mainWindow, 640, 480);
    PelmoraView* view = _engine->createView();
    _rail = std::make_unique<DesktopRail>(application(), _mainWindow, view);
    gtk_container_add(GTK_CONTAINER(_mainWindow), GTK_WIDGET(view));
    gtk_widget_show_all(GTK_WIDGET(_mainWindow));
    ASSERT_TRUE(testing::pumpUntil([] { return gContext != nullptr; }));
    _app = std::make_unique<MethodChannel>(gContext->messenger(), DesktopRail::channelName);
    _app->setMethodCallHandler([this](MethodCall call, MethodReply reply) {
      if (call.method == "changed") _changed.push_back(call.arguments);
      reply.success();
    });
    testing::settle();
  }

  MethodResult call(const std::string& method, Value arguments = {}) {
    MethodResult result = blockOn(_app->call(method, std::move(arguments)));
    testing::settle();
    return result;
  }
  ValueMap state(const std::string& method, Value arguments = {}) {
    MethodResult result = call(method, std::move(arguments));
    EXPECT_TRUE(result.isSuccess()) << method;
    return result.value().isMap() ? result.value().asMap() : ValueMap{};
  }
  std::string settingsText() {
    std::ifstream in(settingsPath());
    return {std::istreambuf_iterator<char>(in), {}};
  }
  Rect railRect() {
    GtkWindow* rail = _rail->railWindow();
    Rect r;
    gtk_window_get_position(rail, &r.x, &r.y);
    gtk_window_get_size(rail, &r.width, &r.height);
    return r;
  }

  std::shared_ptr<Engine> _engine;
  GtkWindow* _mainWindow = nullptr;
  std::unique_ptr<DesktopRail> _rail;
  std::unique_ptr<MethodChannel> _app;
  std::vector<Value> _changed;
};

}  // namespace pelmora
