// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/host/rail_harness.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "host/rail_geometry.h"
#include "toolkit/app_context.h"
#include "toolkit/engine.h"
#include "toolkit/method_channel.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using DesktopRailTest = RailHarness;

TEST_F(DesktopRailTest, FreshStartStateAndNoChangedBeforeInitialize) {
  start();
  const ValueMap s = state("state");
  std::vector<std::string> keys;
  for (const auto& [key, value] : s) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"available", "enabled", "expanded", "mainVisible",
                                            "focusedViewId", "mainViewId", "railViewId", "edge",
                                            "monitor", "error", "backend", "monitors"}));
  EXPECT_EQ(s.at("available"), Value(true));
  EXPECT_EQ(s.at("enabled"), Value(false));
  EXPECT_EQ(s.at("expanded"), Value(false));
  EXPECT_EQ(s.at("mainVisible"), Value(true));
  EXPECT_EQ(s.at("mainViewId"), Value(0));
  EXPECT_EQ(s.at("railViewId"), Value(-1));
  EXPECT_EQ(s.at("edge"), Value("right"));
  EXPECT_EQ(s.at("monitor"), Value(""));
  EXPECT_EQ(s.at("error"), Value(""));
  EXPECT_EQ(s.at("backend"), Value("x11"));
  ASSERT_EQ(s.at("monitors").asList().size(), 1u);
  const Value& monitor = s.at("monitors").asList()[0];
  const std::string id = monitor.get("id")->asString();
  EXPECT_EQ(id.substr(id.size() - 2), "-0");
  EXPECT_EQ(monitor.get("label")->asString().rfind(id + " \u00b7 ", 0), 0u);
  EXPECT_TRUE(_changed.empty());
  EXPECT_FALSE(fs::exists(settingsPath()));
}

TEST_F(DesktopRailTest, ConfigureBeforeAndAfterInitialize) {
  start();
  ValueMap s = state("configure", ValueMap{{"enabled", true}});
  EXPECT_EQ(s.at("enabled"), Value(true));
  EXPECT_EQ(s.at("railViewId"), Value(-1));
  EXPECT_EQ(_rail->railWindow(), nullptr);
  EXPECT_TRUE(_changed.empty());
  EXPECT_EQ(settingsText(), "[Rail]\nenabled=true\nedge=right\nmonitor=\n");

  s = state("initialize");
  EXPECT_GE(s.at("railViewId").asInt(), 1);
  ASSERT_NE(_rail->railWindow(), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(_rail->railWindow())));
  EXPECT_STREQ(gtk_window_get_title(_rail->railWindow()), "pelmora \u00b7 Leiste");
  ASSERT_FALSE(_changed.empty());
  EXPECT_EQ(_changed.back().asMap(), state("state"));

  // An edge that is neither left nor right is ignored; the other values still apply.
  s = state("configure", ValueMap{{"edge", "top"}, {"monitor", "DP-9"}, {"enabled", true}});
  EXPECT_EQ(s.at("edge"), Value("right"));
  EXPECT_EQ(s.at("monitor"), Value("DP-9"));
  EXPECT_EQ(settingsText(), "[Rail]\nenabled=true\nedge=right\nmonitor=DP-9\n");

  // Hidden main window, then the bar switched off: the main window comes back.
  call("hideMain");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(_mainWindow)));
  s = state("configure", ValueMap{{"enabled", false}});
  EXPECT_EQ(s.at("mainVisible"), Value(true));
  EXPECT_EQ(s.at("expanded"), Value(false));
  EXPECT_EQ(s.at("railViewId"), Value(-1));
  EXPECT_EQ(_rail->railWindow(), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(_mainWindow)));
}

TEST_F(DesktopRailTest, SettingsFailuresAreReportedAndReverted) {
  // Malformed file at start: defaults and the parser's message.
  fs::create_directories(settingsPath().parent_path());
  std::ofstream(settingsPath()) << "garbage without a group\n";
  start();
  ValueMap s = state("state");
  EXPECT_EQ(s.at("enabled"), Value(false));
  EXPECT_NE(s.at("error").asString(), "");

  // The settings folder cannot be created: a file stands in its place.
  fs::remove_all(settingsPath().parent_path());
  std::ofstream(settingsPath().parent_path()) << "x";
  s = state("configure", ValueMap{{"enabled", true}, {"edge", "left"}, {"monitor", "M"}});
  EXPECT_EQ(s.at("error"), Value("Cannot create desktop settings folder"));
  EXPECT_EQ(s.at("enabled"), Value(false));
  EXPECT_EQ(s.at("edge"), Value("right"));
  EXPECT_EQ(s.at("monitor"), Value(""));

  // A successful write clears the error.
  fs::remove(settingsPath().parent_path());
  s = state("configure", ValueMap{{"edge", "left"}});
  EXPECT_EQ(s.at("error"), Value(""));
  EXPECT_EQ(s.at("edge"), Value("left"));
}

TEST_F(DesktopRailTest, BarFollowsEdgeAndExpansion) {
  start();
  state("initialize");
  state("configure", ValueMap{{"enabled", true}});
  ASSERT_NE(_rail->railWindow(), nullptr);
  GdkRectangle area;
  gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
  const Rect work{area.x, area.y, area.width, area.height};
  struct Step {
    const char* method;
    Value arguments;
    bool expanded;
    const char* edge;
  };
  const Step steps[] = {
      {"state", {}, false, "right"},
      {"expand", {}, true, "right"},
      {"configure", ValueMap{{"edge", "left"}}, true, "left"},
      {"expand", ValueMap{{"expanded", false}}, false, "left"},
      {"expand", ValueMap{{"expanded", "yes"}}, true, "left"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.method);
    const ValueMap s = state(step.method, step.arguments);
    EXPECT_EQ(s.at("expanded"), Value(step.expanded));
    EXPECT_TRUE(testing::pumpUntil(
        [&] { return railRect() == RailGeometry::place(work, step.expanded, step.edge); }));
    EXPECT_EQ(railRect(), RailGeometry::place(work, step.expanded, step.edge));
  }
}

TEST_F(DesktopRailTest, ClosingWindowsWhileTheBarIsOn) {
  start();
  state("configure", ValueMap{{"enabled", true}});
  state("initialize");
  state("expand");
  _changed.clear();

  gtk_window_close(_mainWindow);
  testing::settle();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(_mainWindow)));
  ValueMap s = state("state");
  EXPECT_EQ(s.at("mainVisible"), Value(false));
  EXPECT_EQ(s.at("expanded"), Value(false));
  EXPECT_FALSE(_changed.empty());

  s = state("showMain");
  EXPECT_EQ(s.at("mainVisible"), Value(true));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(_mainWindow)));

  state("expand");
  gtk_window_close(_rail->railWindow());
  testing::settle();
  ASSERT_NE(_rail->railWindow(), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(_rail->railWindow())));
  EXPECT_EQ(state("state").at("expanded"), Value(false));
}

TEST_F(DesktopRailTest, AppearanceStylesTheTitleBarAndTheLastCallWins) {
  start();
  GtkWidget* header = gtk_header_bar_new();
  gtk_widget_set_name(header, "pelmora-titlebar");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_titlebar(GTK_WINDOW(window), header);
  auto background = [&] {
    GdkRGBA* colour = nullptr;
    GtkStyleContext* style = gtk_widget_get_style_context(header);
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &colour,
                          nullptr);
    GdkRGBA result = *colour;
    gdk_rgba_free(colour);
    return result;
  };
  _changed.clear();
  EXPECT_EQ(call("appearance", ValueMap{{"background", 0xFF0000}, {"foreground", 0xFFFFFF}}),
            MethodResult::success({}));
  EXPECT_DOUBLE_EQ(background().red, 1.0);
  EXPECT_EQ(
      call("appearance", ValueMap{{"background", 0x7F0000FF}, {"foreground", 0}, {"dark", true}}),
      MethodResult::success({}));
  EXPECT_DOUBLE_EQ(background().red, 0.0);
  EXPECT_DOUBLE_EQ(background().blue, 1.0);
  EXPECT_TRUE(_changed.empty());

  for (const Value& bad : {Value(), Value(ValueMap{{"background", 1}}),
                           Value(ValueMap{{"background", 1.0}, {"foreground", 2}})}) {
    const MethodResult result = call("appearance", bad);
    ASSERT_EQ(result.kind(), MethodResult::Kind::Error);
    EXPECT_EQ(result.error().code, "arguments");
    EXPECT_EQ(result.error().message, "Invalid window appearance");
  }
  EXPECT_DOUBLE_EQ(background().blue, 1.0);
  gtk_widget_destroy(window);
}

TEST_F(DesktopRailTest, UnknownMethodsAreNotImplemented) {
  start();
  EXPECT_EQ(call("minimize").kind(), MethodResult::Kind::NotImplemented);
}

TEST_F(DesktopRailTest, QueuedCallsAreAnsweredClosingAtShutdown) {
  start();
  // A call that arrives while a watched window paints waits for the paint to finish.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(_mainWindow));
  ASSERT_NE(clock, nullptr);
  g_signal_emit_by_name(clock, "before-paint");
  std::optional<MethodResult> answer;
  detach([](MethodChannel& channel, std::optional<MethodResult>& out) -> Task<void> {
    std::string method = "state";
    out = co_await channel.call(std::move(method));
  }(*_app, answer));
  testing::settle();
  EXPECT_FALSE(answer.has_value());
  _rail.reset();
  EXPECT_TRUE(testing::pumpUntil([&] { return answer.has_value(); }));
  ASSERT_EQ(answer->kind(), MethodResult::Kind::Error);
  EXPECT_EQ(answer->error().code, "closing");
  EXPECT_EQ(answer->error().message, "Application is closing");
}

}  // namespace
}  // namespace pelmora

namespace pelmora {
namespace {

TEST_F(DesktopRailTest, FocusAndVisibilityDriveTheLifecycle) {
  start();
  std::vector<LifecycleState> states;
  Subscription subscription =
      gContext->observeLifecycle([&](LifecycleState s) { states.push_back(s); });
  state("configure", ValueMap{{"enabled", true}});
  const std::int64_t railId = state("initialize").at("railViewId").asInt();
  auto focused = [&] { return state("state").at("focusedViewId").asInt(); };

  gtk_window_present(_mainWindow);
  ASSERT_TRUE(testing::pumpUntil([&] { return focused() == 0; }));
  EXPECT_EQ(gContext->lifecycleState(), LifecycleState::Resumed);
  EXPECT_EQ(_changed.back().get("focusedViewId")->asInt(), 0);

  state("expand");  // an expanded bar accepts the focus
  gtk_window_present(_rail->railWindow());
  ASSERT_TRUE(testing::pumpUntil([&] { return focused() == railId; }));
  EXPECT_EQ(gContext->lifecycleState(), LifecycleState::Resumed);

  // Bar gone and main window hidden: nothing is visible.
  state("configure", ValueMap{{"enabled", false}});
  gtk_widget_hide(GTK_WIDGET(_mainWindow));
  ASSERT_TRUE(
      testing::pumpUntil([&] { return gContext->lifecycleState() == LifecycleState::Hidden; }));
  EXPECT_EQ(focused(), -1);
  EXPECT_FALSE(states.empty());
}

}  // namespace
}  // namespace pelmora

namespace pelmora {
namespace {

TEST_F(DesktopRailTest, CallsDuringAPaintAreHandledAfterItInArrivalOrder) {
  start();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(_mainWindow));
  ASSERT_NE(clock, nullptr);
  g_signal_emit_by_name(clock, "before-paint");
  std::vector<std::string> answered;
  auto send = [&](std::string method, Value arguments) {
    detach([](MethodChannel& channel, std::string m, Value a,
              std::vector<std::string>& out) -> Task<void> {
      co_await channel.call(m, a);
      out.push_back(m);
    }(*_app, std::move(method), std::move(arguments), answered));
  };
  send("configure", ValueMap{{"edge", "left"}});
  send("state", {});
  testing::settle();
  EXPECT_TRUE(answered.empty());
  EXPECT_FALSE(fs::exists(settingsPath()));
  g_signal_emit_by_name(clock, "after-paint");
  ASSERT_TRUE(testing::pumpUntil([&] { return answered.size() == 2; }));
  EXPECT_EQ(answered, (std::vector<std::string>{"configure", "state"}));
  EXPECT_TRUE(fs::exists(settingsPath()));
}

}  // namespace
}  // namespace pelmora
