// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/pelmora_app.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

#include "app/screens/home/home_screen.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"

namespace pelmora {
namespace {

class PelmoraAppTest : public testing::ShellFixture {
 protected:
  // A window root whose home screen counts how often it is built.
  std::unique_ptr<PelmoraApp> makeApp(bool mainWindow) {
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.mainWindow = mainWindow;
    options.home = [this](PelmoraApp& app) {
      ++homeBuilds;
      return Gtk::make_managed<Gtk::Label>(app.language().tr("Tasks"));
    };
    return std::make_unique<PelmoraApp>(std::move(options));
  }
  std::string homeText(PelmoraApp& app) {
    return static_cast<Gtk::Label*>(app.stack().root())->get_text();
  }

  int homeBuilds = 0;
};

TEST_F(PelmoraAppTest, AFreshWorkspaceIsGermanAndFollowsTheSystemTheme) {
  auto app = makeApp(true);
  EXPECT_EQ(app->language().code(), "de");
  EXPECT_EQ(homeText(*app), "Aufgaben");
  EXPECT_EQ(app->appearance().theme, "system");
  EXPECT_EQ(homeBuilds, 1);
}

TEST_F(PelmoraAppTest, RebuildsOnlyWhenTheAppearanceChanges) {
  auto app = makeApp(true);
  int notified = 0;
  Subscription observer = app->observeAppearance([&] { ++notified; });

  struct Step {
    std::function<bool()> change;
    int builds;
    std::string home;
    bool dark;
  };
  const Step steps[] = {
      {[&] { return save("Entry", "note") != nullptr; }, 1, "Aufgaben", false},
      {[&] { return blockOn(controller->setPreference("showCompleted", true)); }, 1, "Aufgaben",
       false},
      {[&] { return setConfig("language", "en"); }, 2, "Tasks", false},
      {[&] { return setConfig("theme", "dark"); }, 3, "Tasks", true},
      {[&] { return setConfig("theme", "dark"); }, 3, "Tasks", true},
      {[&] {
         return setConfig("colors", ValueMap{{"darkBackground", "000000"}});
       },
       4, "Tasks", true},
      {[&] { return setConfig("theme", "light"); }, 5, "Tasks", false},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    ASSERT_TRUE(step.change());
    EXPECT_EQ(homeBuilds, step.builds);
    EXPECT_EQ(notified, step.builds - 1);
    EXPECT_EQ(homeText(*app), step.home);
    EXPECT_EQ(app->theme().dark(), step.dark);
    EXPECT_EQ(app->get_style_context()->has_class("dark"), step.dark);
  }
}

TEST_F(PelmoraAppTest, CustomColoursApplyOnlyWhenSwitchedOn) {
  auto app = makeApp(true);
  ASSERT_TRUE(setConfig("theme", "light"));
  ASSERT_TRUE(setConfig("colors", ValueMap{{"lightBackground", "FFF4E0"}}));
  EXPECT_EQ(app->theme().background().hex(), "F4FBF7");
  ASSERT_TRUE(setConfig("customColors", true));
  EXPECT_EQ(app->theme().background().hex(), "FFF4E0");
  ASSERT_TRUE(setConfig("customColors", false));
  EXPECT_EQ(app->theme().background().hex(), "F4FBF7");
}

TEST_F(PelmoraAppTest, OnlyTheMainWindowSyncsWhenTheApplicationReturns) {
  auto main = makeApp(true);
  auto bar = makeApp(false);
  struct Step {
    LifecycleState state;
    bool syncs;
  };
  const Step steps[] = {
      {LifecycleState::Resumed, false},  {LifecycleState::Inactive, false},
      {LifecycleState::Resumed, false},  {LifecycleState::Hidden, false},
      {LifecycleState::Inactive, false}, {LifecycleState::Resumed, true},
      {LifecycleState::Resumed, false},  {LifecycleState::Paused, false},
      {LifecycleState::Resumed, true},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    EXPECT_EQ(main->onLifecycle(step.state), step.syncs);
    EXPECT_FALSE(bar->onLifecycle(step.state));
  }
  FakeClock::drainMainContext();
}

TEST_F(PelmoraAppTest, ScreensFindTheirWindowRootAndTheWindowIsTitled) {
  PelmoraAppOptions options;
  options.controller = controller.get();
  options.mainWindow = true;
  auto* app = Gtk::make_managed<PelmoraApp>(std::move(options));
  Gtk::Window window;
  window.add(*app);
  EXPECT_EQ(window.get_title(), "pelmora");
  // The edge bar's window keeps the title the host gave it.
  PelmoraAppOptions barOptions;
  barOptions.controller = controller.get();
  auto* bar = Gtk::make_managed<PelmoraApp>(std::move(barOptions));
  Gtk::Window barWindow;
  barWindow.set_title("pelmora \u00b7 Leiste");
  barWindow.add(*bar);
  EXPECT_EQ(barWindow.get_title(), "pelmora \u00b7 Leiste");
  // Without a screen of its own the window shows the home screen, which follows the data.
  auto* home = dynamic_cast<HomeScreen*>(testing::findByName(*app, "home-screen"));
  ASSERT_TRUE(home);
  EXPECT_TRUE(home->grid().entries().empty());
  save("One", "note");
  EXPECT_EQ(home->grid().entries().size(), 1u);
  EXPECT_EQ(PelmoraApp::of(home->grid()), app);
  Gtk::Label loose;
  EXPECT_EQ(PelmoraApp::of(loose), nullptr);
}

// Ctrl+Q asks to close the main window exactly as its close button does, which lets the host ask
// the application whether it may exit.
TEST_F(PelmoraAppTest, CtrlQClosesTheMainWindowAsItsCloseButtonDoes) {
  struct Case {
    const char* what;
    bool mainWindow;
    GdkModifierType modifiers;
    int closeRequests;
  };
  const Case cases[] = {
      {"Ctrl+Q in the main window", true, GDK_CONTROL_MASK, 1},
      {"Ctrl+Shift+Q", true, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), 0},
      {"Q alone", true, GdkModifierType(0), 0},
      {"Ctrl+Q in the edge bar", false, GDK_CONTROL_MASK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto app = makeApp(c.mainWindow);
    Gtk::Window window;
    int closeRequests = 0;
    window.signal_delete_event().connect([&](GdkEventAny*) {
      ++closeRequests;
      return true;  // the host's answer comes later
    });
    window.add(*app);
    window.show_all();
    testing::settle();
    testing::pressKey(window, GDK_KEY_q, c.modifiers);
    testing::settle();
    EXPECT_EQ(closeRequests, c.closeRequests);
    window.remove();
  }
}

TEST_F(PelmoraAppTest, ASharedNavigationIsReleasedWithTheWindow) {
  auto navigation = std::make_shared<EditorNavigation>(nullptr);
  auto key = std::make_shared<NavigatorKey>();
  {
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.editors = navigation;
    options.navigatorKey = key;
    PelmoraApp app(std::move(options));
    EXPECT_EQ(key->stack(), &app.stack());
  }
  EXPECT_EQ(key->stack(), nullptr);
  blockOn(navigation->open(*controller, nullptr, false, "note"));
  EXPECT_EQ(navigation->route(), nullptr);
}

}  // namespace
}  // namespace pelmora
