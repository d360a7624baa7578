// SPDX-License-Identifier: GPL-3.0-or-later
// The application side of the edge bar against the host's end of the desktop channel: the
// controller's state and errors, the bar's screen, its settings group and the window colours.
#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/desktop_channel_controller.h"
#include "app/desktop/window_appearance.h"
#include "app/screens/pelmora_app.h"
#include "app/screens/rail/rail_screen.h"
#include "app/screens/settings/desktop_settings.h"
#include "app/widgets/brand_images.h"
#include "tests/desktop/fake_desktop_host.h"
#include "tests/models/model_fixtures.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"

namespace pelmora {
namespace {

using testing::findShown;
using testing::pumpUntil;
using testing::settle;

class DesktopTest : public testing::ShellFixture {
 protected:
  void TearDown() override {
    window.reset();
    app.reset();
    desktop.reset();
  }

  void connect(bool listening = true) {
    if (listening) host.listen();
    desktop = std::make_unique<DesktopChannelController>(host.appEnd());
    desktop->onOpen = [this](RevisionPtr revision) {
      opened.push_back(revision ? revision->key() : "new");
    };
    desktop->onConflicts = [this] { opened.push_back("conflicts"); };
    blockOn(desktop->initialize());
    settle();
  }

  // The bar's view: a window root with the bar's screen, `width` × `height`.
  void showRail(int width, int height) {
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.clock = &clock;
    options.assetsDir = PELMORA_BUNDLE_DIR "/data/assets";
    options.home = [this](PelmoraApp& root) -> Gtk::Widget* {
      return Gtk::make_managed<RailScreen>(root, *controller, *desktop);
    };
    app = std::make_unique<PelmoraApp>(std::move(options));
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(width, height);
    window->add(*app);
    window->show_all();
    ASSERT_TRUE(pumpUntil([&] { return rail().get_allocated_width() == width; }));
    settle();
  }
  void resize(int width, int height) {
    window->resize(width, height);
    ASSERT_TRUE(pumpUntil([&] { return rail().get_allocated_width() == width; }));
    settle();
  }
  RailScreen& rail() { return *dynamic_cast<RailScreen*>(app->stack().root()); }
  bool isShown(const std::string& name) { return findShown(*app, name) != nullptr; }
  void click(const std::string& name) { testing::click(*app, name); }
  std::string iconOf(const std::string& button) {
    auto* image = dynamic_cast<Gtk::Image*>(testing::shown<Gtk::Button>(*app, button).get_image());
    return image ? std::string(image->get_icon_name()) : std::string();
  }
  void expandTo(int width, int height) {
    host.state.set("expanded", true);
    host.changed();
    settle();
    resize(width, height);
    ASSERT_TRUE(rail().expandedLayout());
    // The cards are bound on the turn of the loop after the list got its width.
    ASSERT_TRUE(pumpUntil(
        [&] { return rail().list().entries().empty() || rail().list().cardAt(0) != nullptr; }));
    settle();
  }
  void search(const std::string& text) {
    testing::shown<Gtk::Entry>(*app, "rail-search").set_text(text);
    settle();
  }
  std::vector<std::string> cardTitles() {
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < rail().list().entries().size(); ++i) {
      const ValueMap& data = rail().list().entries()[i].data();
      titles.push_back(data.find("title")->asString());
    }
    return titles;
  }

  testing::FakeDesktopHost host;
  std::unique_ptr<DesktopChannelController> desktop;
  std::vector<std::string> opened;
  std::unique_ptr<PelmoraApp> app;
  std::unique_ptr<Gtk::Window> window;
};

// --- the controller ----------------------------------------------------------------------------

TEST_F(DesktopTest, AHostWithoutTheChannelLeavesTheBarUnavailableAndOff) {
  connect(false);
  EXPECT_EQ(desktop->error(), std::optional<std::string>("Desktop window integration unavailable"));
  EXPECT_FALSE(desktop->available());
  EXPECT_FALSE(desktop->enabled());
  EXPECT_FALSE(desktop->expanded());
  EXPECT_EQ(desktop->edge(), "right");
  EXPECT_EQ(desktop->monitor(), "");
  EXPECT_TRUE(desktop->monitors().empty());
  EXPECT_EQ(desktop->mainViewId(), 0);
  EXPECT_EQ(desktop->focusedViewId(), -1);
}

TEST_F(DesktopTest, EveryReplyAndEveryChangedReplaceTheState) {
  connect();
  EXPECT_EQ(host.methods(), std::vector<std::string>{"initialize"});
  EXPECT_TRUE(desktop->available());
  EXPECT_EQ(desktop->error(), std::nullopt) << "an empty error text is no error";
  ASSERT_EQ(desktop->monitors().size(), 1u);
  EXPECT_EQ(desktop->monitors()[0].at("label"), "Monitor-0 \u00b7 Monitor");

  int notified = 0;
  Subscription listener = desktop->addListener([&] { ++notified; });
  host.state.set("enabled", true);
  host.state.set("edge", "left");
  host.state.set("focusedViewId", 1);
  host.changed();
  settle();
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(desktop->enabled());
  EXPECT_EQ(desktop->edge(), "left");
  EXPECT_EQ(desktop->focusedViewId(), 1);

  // A mistyped value reads as missing.
  host.state.set("edge", 7);
  host.state.set("enabled", "yes");
  host.changed();
  settle();
  EXPECT_EQ(desktop->edge(), "right");
  EXPECT_FALSE(desktop->enabled());
}

TEST_F(DesktopTest, ConfigureSendsOnlyWhatIsGivenAndDropsASecondCallInFlight) {
  connect();
  detach(desktop->configure(std::nullopt, std::nullopt, std::string()));
  EXPECT_TRUE(desktop->saving());
  detach(desktop->configure(true, std::nullopt, std::nullopt));
  settle();
  EXPECT_FALSE(desktop->saving());
  ASSERT_EQ(host.count("configure"), 1) << "the second call came while the first was in flight";
  EXPECT_EQ(host.calls.back().arguments, Value(ValueMap{{"monitor", ""}}));
}

TEST_F(DesktopTest, AnErrorReplyKeepsTheStateAndShowsItsMessageOrCode) {
  connect();
  host.refuse = "configure";
  blockOn(desktop->configure(true, std::nullopt, std::nullopt));
  EXPECT_EQ(desktop->error(), std::optional<std::string>("Cannot create desktop settings folder"));
  EXPECT_FALSE(desktop->enabled());
  EXPECT_FALSE(desktop->saving());

  host.refusalMessage.reset();
  blockOn(desktop->configure(true, std::nullopt, std::nullopt));
  EXPECT_EQ(desktop->error(), std::optional<std::string>("refused"));

  // The next call starts without the old error.
  blockOn(desktop->showMain());
  EXPECT_EQ(desktop->error(), std::nullopt);

  // The host's own settings failure, reported in the state.
  host.state.set("error", "Permission denied");
  host.changed();
  settle();
  EXPECT_EQ(desktop->error(), std::optional<std::string>("Permission denied"));
}

// --- the bar's screen --------------------------------------------------------------------------

TEST_F(DesktopTest, TheCollapsedBarOpensTheAppStartsAnEntryAndExpands) {
  save("First", "note");
  connect();
  showRail(56, 192);
  EXPECT_FALSE(rail().expandedLayout());
  for (const char* id : {"rail-open-app", "rail-new-entry-icon", "rail-expand"}) {
    EXPECT_TRUE(isShown(id)) << id;
  }
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));

  click("rail-open-app");
  click("rail-new-entry-icon");
  click("rail-expand");
  EXPECT_EQ(host.methods(), (std::vector<std::string>{"initialize", "showMain", "expand"}));
  EXPECT_EQ(host.calls.back().arguments, Value(ValueMap{{"expanded", true}}));
  EXPECT_EQ(opened, std::vector<std::string>{"new"});

  // Expanded but still narrow: the collapsed form stays until the bar has grown.
  EXPECT_TRUE(desktop->expanded());
  EXPECT_FALSE(rail().expandedLayout());
  resize(380, 720);
  EXPECT_TRUE(rail().expandedLayout());
}

TEST_F(DesktopTest, TheExpandedBarIsNamedAndReachedByTab) {
  save("First", "note");
  save("Second", "task");
  connect();
  showRail(56, 192);
  expandTo(380, 720);
  for (const char* id : {"rail-open-main", "rail-collapse", "rail-new-entry", "rail-search",
                         "rail-quit", "rail-card"}) {
    EXPECT_TRUE(isShown(id)) << id;
  }
  EXPECT_FALSE(isShown("rail-sync")) << "no connection, no sync button";
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));
}

TEST_F(DesktopTest, ChevronsPointAwayFromTheEdgeToExpandAndTowardsItToCollapse) {
  connect();
  showRail(56, 192);
  struct Case {
    const char* edge;
    const char* expand;
    const char* collapse;
  };
  for (const Case& c : {Case{"right", "go-previous-symbolic", "go-next-symbolic"},
                        Case{"left", "go-next-symbolic", "go-previous-symbolic"}}) {
    SCOPED_TRACE(c.edge);
    host.state.set("edge", c.edge);
    host.state.set("expanded", false);
    host.changed();
    settle();
    EXPECT_EQ(iconOf("rail-expand"), c.expand);
    expandTo(380, 720);
    EXPECT_EQ(iconOf("rail-collapse"), c.collapse);
    // The host collapses the bar before it narrows its window.
    host.state.set("expanded", false);
    host.changed();
    settle();
    resize(56, 192);
  }
}

TEST_F(DesktopTest, SearchIsCaseInsensitiveAndFindsShoppingItems) {
  save("Alpha plan", "note");
  save("Beta", "note");
  SaveItemRequest list;
  list.title = "Groceries";
  list.section = "shopping";
  list.shoppingItems = ValueList{ValueMap{{"id", "i1"}, {"text", "Lemons"}, {"checked", false}}};
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(list)))) << controller->error().value_or("");
  connect();
  showRail(56, 192);
  expandTo(380, 720);
  EXPECT_EQ(rail().list().entries().size(), 3u);
  EXPECT_FALSE(isShown("rail-empty"));

  search("ALPHA");
  EXPECT_EQ(cardTitles(), std::vector<std::string>{"Alpha plan"});
  search("lemon");
  EXPECT_EQ(cardTitles(), std::vector<std::string>{"Groceries"});
  search("nothing like it");
  EXPECT_TRUE(cardTitles().empty());
  EXPECT_TRUE(isShown("rail-empty"));
  search("");
  EXPECT_EQ(cardTitles().size(), 3u);
}

TEST_F(DesktopTest, EntriesOpenOnlyWhileTheControllerIsFree) {
  const RevisionPtr first = save("First", "note");
  connect();
  showRail(56, 192);
  expandTo(380, 720);
  ASSERT_NE(rail().list().cardAt(0), nullptr);
  rail().list().cardAt(0)->press();
  click("rail-new-entry");
  testing::pressKey(*window, GDK_KEY_n, GDK_CONTROL_MASK);
  settle();
  EXPECT_EQ(opened, (std::vector<std::string>{first->key(), "new", "new"}));

  // While a save runs, nothing opens; the window buttons still work.
  opened.clear();
  SaveItemRequest request;
  request.title = "Slow";
  request.section = "note";
  detach([](NotesController& c, SaveItemRequest r) -> Task<void> {
    co_await c.saveItem(std::move(r));
  }(*controller, std::move(request)));
  ASSERT_TRUE(controller->busy());
  rail().list().cardAt(0)->press();
  testing::pressKey(*window, GDK_KEY_n, GDK_CONTROL_MASK);
  EXPECT_FALSE(testing::shown<Gtk::Button>(*app, "rail-new-entry").get_sensitive());
  click("rail-open-main");
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(host.methods().back(), "showMain");
  ASSERT_TRUE(pumpUntil([&] { return !controller->busy(); }));
}

TEST_F(DesktopTest, EscapeCollapsesTheBar) {
  connect();
  showRail(56, 192);
  expandTo(380, 720);
  testing::pressKey(*window, GDK_KEY_Escape);
  settle();
  EXPECT_EQ(host.calls.back().method, "expand");
  EXPECT_EQ(host.calls.back().arguments, Value(ValueMap{{"expanded", false}}));
  EXPECT_FALSE(desktop->expanded());
}

TEST_F(DesktopTest, ConflictsAndSyncFailuresShowTheirHints) {
  using testing::document;
  using testing::record;
  const ValueMap base = testing::with(testing::validEntry("c1", "Shared"), "section", "note");
  const std::string text = document({record("r1", "item:c1", base),
                                     record("r2", "item:c1", testing::with(base, "body", "one"),
                                            {"r1"}, "2024-01-02T10:00:00.000Z"),
                                     record("r3", "item:c1", testing::with(base, "body", "two"),
                                            {"r1"}, "2024-01-02T10:00:00.000Z")});
  ASSERT_TRUE(blockOn(controller->importText(text))) << controller->error().value_or("");
  connect();
  showRail(56, 192);
  expandTo(380, 720);
  ASSERT_TRUE(isShown("rail-review-conflicts"));
  click("rail-review-conflicts");
  EXPECT_EQ(opened, std::vector<std::string>{"conflicts"});
  EXPECT_FALSE(isShown("rail-review-sync"));
}

TEST_F(DesktopTest, QuittingAsksFirst) {
  connect();
  showRail(56, 192);
  expandTo(380, 720);
  for (const char* answer : {"rail-quit-back", "rail-quit-quit"}) {
    SCOPED_TRACE(answer);
    click("rail-quit");
    Gtk::Window* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = testing::findWindow("rail-quit-dialog")); }));
    testing::click(*dialog, answer);
    settle();
  }
  EXPECT_EQ(host.count("quit"), 1) << "only the confirmed one quits";
}

// --- the settings group ------------------------------------------------------------------------

class DesktopSettingsTest : public DesktopTest {
 protected:
  void showSettings() {
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.clock = &clock;
    options.home = [this](PelmoraApp& root) -> Gtk::Widget* {
      return Gtk::make_managed<DesktopSettings>(*desktop, root.language());
    };
    app = std::make_unique<PelmoraApp>(std::move(options));
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(600, 700);
    window->add(*app);
    window->show_all();
    settle();
  }
};

TEST_F(DesktopSettingsTest, AMissingMonitorStaysChosenAndAutomaticSendsAnEmptyId) {
  host.state.set("enabled", true);
  host.state.set("monitor", "DP-9");
  connect();
  showSettings();
  auto& monitor = testing::shown<Gtk::ComboBoxText>(*app, "desktop-rail-monitor");
  EXPECT_EQ(std::string(monitor.get_active_id()), "DP-9");
  EXPECT_EQ(std::string(monitor.get_active_text()), "DP-9 – nicht verbunden");
  const auto choices = DesktopSettings::monitorChoices(*desktop, app->language());
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].first, "");
  EXPECT_EQ(choices[1].first, "Monitor-0");

  monitor.set_active_id("");
  settle();
  ASSERT_EQ(host.count("configure"), 1);
  EXPECT_EQ(host.calls.back().arguments, Value(ValueMap{{"monitor", ""}}));
  // Rebuilt from the host's answer, without the disconnected entry.
  EXPECT_EQ(DesktopSettings::monitorChoices(*desktop, app->language()).size(), 2u);

  testing::shown<Gtk::ComboBoxText>(*app, "desktop-rail-edge").set_active_id("left");
  settle();
  EXPECT_EQ(host.calls.back().arguments, Value(ValueMap{{"edge", "left"}}));
  EXPECT_EQ(desktop->edge(), "left");
  click("desktop-rail-open");
  EXPECT_EQ(host.calls.back().method, "expand");
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));
}

TEST_F(DesktopSettingsTest, WithoutBarSupportTheSwitchOnlyTurnsOff) {
  struct Case {
    bool enabled;
    bool sensitive;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.enabled);
    host.state.set("available", false);
    host.state.set("enabled", c.enabled);
    connect();
    showSettings();
    auto& toggle = testing::shown<Gtk::Switch>(*app, "desktop-rail-enabled");
    EXPECT_EQ(toggle.get_sensitive(), c.sensitive);
    EXPECT_EQ(toggle.get_active(), c.enabled);
    if (c.enabled) {
      toggle.set_active(false);
      settle();
      EXPECT_FALSE(desktop->enabled());
      EXPECT_FALSE(testing::shown<Gtk::Switch>(*app, "desktop-rail-enabled").get_sensitive());
    }
  }
}

TEST_F(DesktopSettingsTest, AFailedChangeShowsTheErrorAndTheValuesInForce) {
  connect();
  showSettings();
  host.refuse = "configure";
  testing::shown<Gtk::Switch>(*app, "desktop-rail-enabled").set_active(true);
  settle();
  EXPECT_FALSE(testing::shown<Gtk::Switch>(*app, "desktop-rail-enabled").get_active());
  EXPECT_EQ(std::string(testing::shown<Gtk::Label>(*app, "desktop-rail-error").get_text()),
            "Cannot create desktop settings folder");
}

// --- the window colours ------------------------------------------------------------------------

TEST_F(DesktopTest, OneAppearanceCallPerColourChange) {
  host.listen();
  PelmoraAppOptions options;
  options.controller = controller.get();
  options.clock = &clock;
  options.mainWindow = true;
  options.windowFrame = true;
  options.home = [](PelmoraApp&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("x"); };
  app = std::make_unique<PelmoraApp>(std::move(options));
  WindowAppearance appearance(*app, host.appEnd());
  window = std::make_unique<Gtk::Window>();
  window->add(*app);
  window->show_all();
  ASSERT_TRUE(pumpUntil([&] { return host.count("appearance") == 1; }));

  ASSERT_TRUE(setConfig("theme", Value("dark")));
  settle();
  pumpUntil([&] { return host.count("appearance") == 2; });
  EXPECT_EQ(host.count("appearance"), 2);
  const Value& arguments = host.calls.back().arguments;
  EXPECT_EQ(*arguments.get("dark"), Value(true));
  EXPECT_EQ(arguments.get("background")->asInt(),
            static_cast<std::int64_t>(appearance.reported()->background & 0xFFFFFF));

  // Another language, the same colours: nothing to tell the host.
  ASSERT_TRUE(setConfig("language", Value("en")));
  ASSERT_TRUE(setConfig("theme", Value("dark")));
  testing::pumpFor(20);
  EXPECT_EQ(host.count("appearance"), 2);
  ASSERT_TRUE(setConfig("theme", Value("light")));
  ASSERT_TRUE(pumpUntil([&] { return host.count("appearance") == 3; }));
}

// Pictures of the bar for review: PELMORA_SHOTS_DIR=folder desktop_gui_tests
// --gtest_also_run_disabled_tests --gtest_filter='*DrawsTheBar*'.
TEST_F(DesktopTest, DISABLED_DrawsTheBar) {
  const char* folder = std::getenv("PELMORA_SHOTS_DIR");
  const std::filesystem::path shots = folder ? folder : std::filesystem::temp_directory_path();
  blockOn(BrandImages::load(PELMORA_BUNDLE_DIR "/data/assets"));
  auto grab = [&](const std::string& name) {
    testing::pumpFor(200);
    settle();
    auto shot =
        Gdk::Pixbuf::create(window->get_window(), 0, 0, window->get_width(), window->get_height());
    shot->save((shots / (name + ".png")).string(), "png");
  };
  SaveItemRequest task;
  task.title = "Steuererklärung abgeben";
  task.section = "task";
  task.body = "Belege vom Arbeitszimmer und die Spendenquittungen beilegen.";
  EntryDetails details;
  details.dueDate = "2024-06-15";
  details.flag = "red";
  task.details = details;
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(task)))) << controller->error().value_or("");
  SaveItemRequest list;
  list.title = "Wochenmarkt";
  list.section = "shopping";
  list.shoppingItems = ValueList{ValueMap{{"id", "1"}, {"text", "Zitronen"}, {"checked", false}},
                                 ValueMap{{"id", "2"}, {"text", "Basilikum"}, {"checked", true}},
                                 ValueMap{{"id", "3"}, {"text", "Bergkäse"}, {"checked", false}}};
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(list))));
  save("Gemüselasagne", "recipe");
  save("Einkaufsliste für das Sommerfest der Nachbarschaft am Samstag", "note");
  save("Idee: Balkon begrünen", "idea");
  save("Notizen zum Elternabend", "note");
  connect();
  for (const char* theme : {"light", "dark"}) {
    ASSERT_TRUE(setConfig("theme", Value(theme)));
    for (const char* edge : {"right", "left"}) {
      window.reset();
      app.reset();
      host.state.set("edge", edge);
      host.state.set("expanded", false);
      host.changed();
      settle();
      showRail(56, 192);
      grab(std::string("rail_") + theme + "_" + edge + "_collapsed");
      expandTo(380, 720);
      grab(std::string("rail_") + theme + "_" + edge + "_expanded");
    }
  }
}

}  // namespace
}  // namespace pelmora
