// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/home/home_screen.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/config/rgb_color.h"
#include "app/models/entry_details.h"
#include "app/navigation/editor_navigation.h"
#include "app/screens/app_screen_factory.h"
#include "app/screens/pelmora_app.h"
#include "app/services/directory_shared_folder.h"
#include "app/services/sync_status.h"
#include "app/widgets/brand_images.h"
#include "app/widgets/kit/dialogs.h"
#include "tests/models/model_fixtures.h"
#include "tests/support/faulty_fs.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/app_window_fixture.h"
#include "toolkit/glib_handles.h"

namespace pelmora {
namespace {

using testing::findByName;
using testing::pumpUntil;
using testing::settle;

class HomeScreenTest : public testing::AppWindowFixture {
 protected:
  // Builds the window root with the home screen at `width` × `height`.
  void show(int width = 1280, int height = 800) {
    PelmoraAppOptions options = appOptions();
    options.editors = navigation;
    showApp(std::move(options), width, height);
    ASSERT_TRUE(pumpUntil([&] { return home().get_allocated_width() == width; }));
    settle();
  }
  void resize(int width, int height) {
    window->resize(width, height);
    ASSERT_TRUE(pumpUntil([&] {
      return home().get_allocated_width() == width && home().get_allocated_height() == height;
    }));
    settle();
  }
  HomeScreen& home() { return *dynamic_cast<HomeScreen*>(app->stack().root()); }

  // The shown widget named `name`; fails the test when there is none.
  template <class T = Gtk::Widget>
  T& shown(const std::string& name) {
    return testing::shown<T>(*app, name);
  }
  bool isShown(const std::string& name) { return testing::findShown(*app, name) != nullptr; }
  void click(const std::string& name) { testing::click(*app, name); }
  // Presses N with `modifiers` on the window, as the keyboard would.
  void pressN(GdkModifierType modifiers) {
    testing::pressKey(*window, GDK_KEY_n, modifiers);
    settle();
  }
  const Value* preference(const std::string& name) {
    return controller->devicePreferences().find(name);
  }
  void closeTopScreen() {
    app->stack().pop();
    settle();
  }
  // The settings screen over the home screen, once the stack shows it alone.
  void openSettings() {
    click("settings");
    ASSERT_TRUE(pumpUntil([&] { return !app->stack().get_transition_running(); }));
    settle();
    ASSERT_TRUE(isShown("settings-screen"));
    ASSERT_FALSE(isShown("home-screen")) << "the home screen is covered";
  }
  // An entry that two devices changed from the same revision.
  void importConflict() {
    using testing::document;
    using testing::record;
    const ValueMap base = testing::with(testing::validEntry("c1", "Shared"), "section", "note");
    const std::string text = document({record("r1", "item:c1", base),
                                       record("r2", "item:c1", testing::with(base, "body", "one"),
                                              {"r1"}, "2024-01-02T10:00:00.000Z"),
                                       record("r3", "item:c1", testing::with(base, "body", "two"),
                                              {"r1"}, "2024-01-02T10:00:00.000Z")});
    ASSERT_TRUE(blockOn(controller->importText(text))) << controller->error().value_or("");
  }

  testing::ScreenLog screens;
  std::shared_ptr<EditorNavigation> navigation =
      std::make_shared<EditorNavigation>(testing::recordingScreens(screens));
};

TEST_F(HomeScreenTest, ChoosingASectionStoresItAndFiltersTheCards) {
  save("A note", "note");
  save("A task", "task");
  show();
  EXPECT_EQ(home().filters().section, "note") << "the first visible section without a choice";
  click("section-all");
  ASSERT_TRUE(pumpUntil([&] { return home().filters().section == "all"; }));
  EXPECT_EQ(home().grid().entries().size(), 2u);
  click("section-task");
  ASSERT_TRUE(pumpUntil([&] { return home().filters().section == "task"; }));
  ASSERT_NE(preference("lastSection"), nullptr);
  EXPECT_EQ(preference("lastSection")->asString(), "task");
  ASSERT_EQ(home().grid().entries().size(), 1u);
  EXPECT_EQ(home().grid().entries()[0].data().at("title").asString(), "A task");
}

// Covered by another screen the list is not kept up to date, but it is as soon as it shows again.
TEST_F(HomeScreenTest, ACoveredHomeScreenCatchesUpWhenShownAgain) {
  save("Before", "note");
  show();
  click("settings");
  ASSERT_EQ(app->stack().depth(), 2u);
  save("While covered", "note");
  ASSERT_TRUE(blockOn(controller->setVisibleSections({"task"})));
  settle();
  closeTopScreen();
  ASSERT_TRUE(pumpUntil([&] { return !app->stack().get_transition_running(); }));
  EXPECT_EQ(home().filters().section, "task") << "the hidden section was left";
  blockOn(home().chooseSection("all"));
  settle();
  EXPECT_EQ(home().grid().entries().size(), 0u) << "notes are hidden now";
  ASSERT_TRUE(blockOn(controller->setVisibleSections({"note", "task"})));
  settle();
  EXPECT_EQ(home().grid().entries().size(), 2u) << "on top, it follows at once";
}

TEST_F(HomeScreenTest, AFailedStoreLeavesTheSection) {
  auto fs = std::make_shared<FaultyFs>();
  controller = std::make_unique<NotesController>(FileLocalStore(temp / "faulty", fs, clock), clock);
  ASSERT_TRUE(blockOn(controller->initialize()));
  show();
  const std::string before = home().filters().section;
  fs->fail(FaultyFs::Operation::rename, EACCES);
  fs->fail(FaultyFs::Operation::createNew, EACCES);
  click("section-task");
  ASSERT_TRUE(pumpUntil([&] { return !controller->busy(); }));
  settle();
  EXPECT_EQ(home().filters().section, before);
  ASSERT_TRUE(controller->error().has_value());
  ASSERT_TRUE(isShown("error-banner"));

  // "Details" shows the failure's text, selectable, until "OK".
  click("error-details");
  Gtk::Window* dialog = testing::findWindow("error-details-dialog");
  ASSERT_NE(dialog, nullptr);
  auto* text = dynamic_cast<Gtk::Label*>(findByName(*dialog, "error-details-text"));
  ASSERT_NE(text, nullptr);
  // Stored in English, shown in the window's language (German for a fresh workspace).
  EXPECT_TRUE(controller->error()->starts_with("File system: ")) << *controller->error();
  EXPECT_EQ(text->get_text(), workspaceErrorText("de", *controller->error()));
  EXPECT_TRUE(text->get_text().raw().starts_with("Dateisystem: ")) << text->get_text();
  EXPECT_TRUE(text->get_selectable());
  auto* ok = dynamic_cast<Gtk::Button*>(findByName(*dialog, "error-details-ok"));
  ASSERT_NE(ok, nullptr);
  ok->clicked();
  ASSERT_TRUE(pumpUntil([&] {
    for (Gtk::Window* toplevel : Gtk::Window::list_toplevels()) {
      if (toplevel->get_name() == "error-details-dialog") return false;
    }
    return true;
  }));
}

// Every accessible object below `object`, held as assistive technology holds what it has seen.
void holdAccessibles(AtkObject* object, std::vector<ObjectPtr<AtkObject>>& held) {
  held.emplace_back(ATK_OBJECT(g_object_ref(object)));
  const int count = atk_object_get_n_accessible_children(object);
  for (int i = 0; i < count; ++i) {
    if (AtkObject* child = atk_object_ref_accessible_child(object, i)) {
      holdAccessibles(child, held);
      g_object_unref(child);
    }
  }
}

// A screen reader that looked at the Details dialog keeps asking about what it saw after the
// dialog has gone; none of that may reach widgets that are gone.
TEST_F(HomeScreenTest, TheDetailsDialogLeavesNothingBehindForScreenReaders) {
  auto fs = std::make_shared<FaultyFs>();
  controller = std::make_unique<NotesController>(FileLocalStore(temp / "faulty", fs, clock), clock);
  ASSERT_TRUE(blockOn(controller->initialize()));
  show();
  fs->fail(FaultyFs::Operation::rename, EACCES);
  fs->fail(FaultyFs::Operation::createNew, EACCES);
  click("section-task");
  ASSERT_TRUE(pumpUntil([&] { return isShown("error-details"); }));
  testing::LoggedFaults faults;
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "closed with Escape" : "closed with OK");
    click("error-details");
    Gtk::Window* dialog = testing::findWindow("error-details-dialog");
    ASSERT_NE(dialog, nullptr);
    settle();
    EXPECT_TRUE(testing::everyControlNamed(*dialog));
    EXPECT_TRUE(testing::everyControlReachedByTab(*dialog));
    std::vector<ObjectPtr<AtkObject>> held;
    holdAccessibles(atk_get_root(), held);
    const ObjectPtr<AtkObject> closing(ATK_OBJECT(g_object_ref(dialog->get_accessible()->gobj())));
    if (byEscape) {
      testing::pressKey(*dialog, GDK_KEY_Escape);
    } else {
      testing::click(*dialog, "error-details-ok");
    }
    ASSERT_TRUE(pumpUntil([&] { return testing::findWindow("error-details-dialog") == nullptr; }));
    settle();
    for (const ObjectPtr<AtkObject>& object : held) {
      atk_object_get_name(object.get());
      atk_object_get_role(object.get());
      ObjectPtr<AtkStateSet>(atk_object_ref_state_set(object.get()));
      ObjectPtr<AtkRelationSet>(atk_object_ref_relation_set(object.get()));
      atk_attribute_set_free(atk_object_get_attributes(object.get()));
      atk_object_get_parent(object.get());
      atk_object_get_index_in_parent(object.get());
      const int children = atk_object_get_n_accessible_children(object.get());
      for (int i = 0; i < children; ++i) {
        ObjectPtr<AtkObject>(atk_object_ref_accessible_child(object.get(), i));
      }
    }
    held.clear();
    const ObjectPtr<AtkStateSet> states(atk_object_ref_state_set(closing.get()));
    ASSERT_NE(states, nullptr) << "the closed dialog still answers";
    EXPECT_TRUE(atk_state_set_contains_state(states.get(), ATK_STATE_DEFUNCT));
    std::vector<ObjectPtr<AtkObject>> now;
    holdAccessibles(atk_get_root(), now);
    EXPECT_TRUE(testing::everyControlNamed(*window));
  }
  EXPECT_EQ(faults.messages(), std::vector<std::string>{});
}

TEST_F(HomeScreenTest, ShowCompletedTasksStoresThePreference) {
  SaveItemRequest request;
  request.title = "Finished";
  request.section = "task";
  request.done = true;
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(request))));
  save("Open", "task");
  show();
  blockOn(home().chooseSection("all"));
  EXPECT_EQ(home().grid().entries().size(), 1u) << "the completed task is hidden";
  shown<Gtk::CheckButton>("show-completed").clicked();
  ASSERT_TRUE(pumpUntil([&] { return preference("showCompleted") != nullptr; }));
  EXPECT_TRUE(preference("showCompleted")->asBool());
  settle();
  EXPECT_EQ(home().grid().entries().size(), 2u);
}

TEST_F(HomeScreenTest, ConflictsOpenTheConflictsScreen) {
  importConflict();
  show();
  ASSERT_TRUE(isShown("conflict-banner"));
  click("conflict-review");
  EXPECT_EQ(screens.built, std::vector<std::string>{"conflicts"});
  closeTopScreen();

  // Opening the conflicted entry's card goes to the conflicts screen too.
  ASSERT_EQ(home().grid().entries().size(), 1u);
  home().openEntry(home().grid().entries()[0]);
  settle();
  EXPECT_EQ(screens.built, (std::vector<std::string>{"conflicts", "conflicts"}));
}

TEST_F(HomeScreenTest, NewEntryKeysOpenTheChosenSection) {
  save("Note", "note");
  ASSERT_TRUE(blockOn(controller->setVisibleSections({"note", "task", "journal"})));
  const RevisionPtr journal = save("Journal", "journal");
  show();
  struct Case {
    std::string section;
    GdkModifierType modifiers;
    std::string built;
  };
  const Case cases[] = {
      {"all", GDK_CONTROL_MASK, "entry new note"},
      {"task", GDK_META_MASK, "entry new task"},
      {"task", GDK_SUPER_MASK, "entry new task"},
      {"journal", GDK_CONTROL_MASK, "entry " + journal->key() + " journal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.built);
    blockOn(home().chooseSection(c.section));
    ASSERT_EQ(home().filters().section, c.section);
    pressN(c.modifiers);
    ASSERT_FALSE(screens.built.empty());
    EXPECT_EQ(screens.built.back(), c.built);
    const std::size_t count = screens.built.size();
    pressN(GDK_CONTROL_MASK);
    EXPECT_EQ(screens.built.size(), count) << "not while another screen is on top";
    closeTopScreen();
  }
  pressN(GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  EXPECT_EQ(screens.built.size(), std::size(cases)) << "Ctrl+Shift+N is no new entry";
}

TEST_F(HomeScreenTest, AnEmptyNotebookOffersTheFirstEntry) {
  show();
  EXPECT_FALSE(isShown("new-entry"));
  ASSERT_TRUE(isShown("create-first-entry"));
  click("create-first-entry");
  EXPECT_EQ(screens.built, std::vector<std::string>{"entry new note"});
  closeTopScreen();

  save("First", "note");
  settle();
  EXPECT_TRUE(isShown("new-entry"));
  EXPECT_FALSE(isShown("create-first-entry"));
  click("settings");
  EXPECT_EQ(screens.built.back(), "settings");
}

// The widget drawn on its own as its window's theme styles it, and how many of its pixels lie
// within a few steps of `color` in every channel.
int pixelsNear(Gtk::Widget& widget, RgbColor color) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, widget.get_allocated_width(),
                                             widget.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  int near = 0;
  for (int y = 0; y < surface->get_height(); ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride());
    for (int x = 0; x < surface->get_width(); ++x) {
      const std::uint32_t pixel = row[x];
      const int red = (pixel >> 16) & 0xFF;
      const int green = (pixel >> 8) & 0xFF;
      const int blue = pixel & 0xFF;
      near += std::abs(red - color.red) <= 6 && std::abs(green - color.green) <= 6 &&
              std::abs(blue - color.blue) <= 6;
    }
  }
  return near;
}

// A checked box is filled with the theme's accent in light and dark, never with GTK's own blue.
TEST_F(HomeScreenTest, CheckBoxesWearTheThemesAccent) {
  ASSERT_TRUE(blockOn(controller->setPreference("showCompleted", Value(true))));
  ASSERT_TRUE(blockOn(controller->setPreference("lastSection", Value("all"))));
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(setConfig("theme", theme));
    show();
    auto& box = shown<Gtk::CheckButton>("show-completed");
    ASSERT_TRUE(box.get_active());
    EXPECT_GT(pixelsNear(box, app->theme().accent()), 20);
    EXPECT_EQ(pixelsNear(box, RgbColor{0x35, 0x84, 0xE4}), 0) << "GTK's blue";
    TearDown();
  }
}

// A disabled button does not look like the enabled one: its fill goes.
TEST_F(HomeScreenTest, ADisabledButtonLooksDisabled) {
  show();
  auto& create = shown<Gtk::Button>("create-first-entry");
  ASSERT_TRUE(create.is_sensitive());
  const int filled = pixelsNear(create, app->theme().accent());
  EXPECT_GT(filled, create.get_allocated_width() * create.get_allocated_height() / 3);
  create.set_sensitive(false);
  // The base theme fades between states.
  EXPECT_TRUE(pumpUntil([&] { return pixelsNear(create, app->theme().accent()) < filled / 10; }))
      << "the disabled button keeps the accent fill";
}

// A search that finds nothing says so without offering a first entry, and Escape in the field
// empties it; on an empty field Escape is left to the window.
TEST_F(HomeScreenTest, EscapeEmptiesASearchThatFoundNothing) {
  save("Kite", "note");
  ASSERT_TRUE(blockOn(controller->setPreference("lastSection", Value("all"))));
  show();
  auto& search = shown<Gtk::Entry>("search");
  testing::typeText(search, "no such words");
  ASSERT_TRUE(home().grid().entries().empty());
  EXPECT_EQ(shown<Gtk::Label>("empty-title").get_text(), "Keine passenden Einträge.");
  EXPECT_FALSE(isShown("create-first-entry"));
  EXPECT_TRUE(isShown("new-entry")) << "a new entry stays one click away";

  ASSERT_TRUE(search.has_focus());
  EXPECT_TRUE(testing::pressKey(*window, GDK_KEY_Escape));
  settle();
  EXPECT_EQ(search.get_text(), "");
  EXPECT_EQ(home().filters().query, "");
  EXPECT_EQ(home().grid().entries().size(), 1u);
  EXPECT_FALSE(testing::pressKey(search, GDK_KEY_Escape)) << "nothing to clear";
}

TEST_F(HomeScreenTest, LayoutFollowsTheWindowSize) {
  save("Note", "note");
  show(1280, 800);
  struct Case {
    int width;
    int height;
    HomeScreen::Chooser chooser;
    bool lowerBlock;
    const char* shownWidget;
  };
  const Case cases[] = {
      {1280, 800, HomeScreen::Chooser::Panel, true, "navigation-panel"},
      {960, 640, HomeScreen::Chooser::Panel, false, "navigation-panel"},
      {959, 800, HomeScreen::Chooser::Chips, true, "section-chips"},
      {599, 800, HomeScreen::Chooser::Menu, true, "category"},
      {600, 800, HomeScreen::Chooser::Chips, true, "section-chips"},
      {590, 560, HomeScreen::Chooser::Chips, false, "section-chips"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    resize(c.width, c.height);
    EXPECT_EQ(home().chooser(), c.chooser);
    EXPECT_TRUE(isShown(c.shownWidget));
    EXPECT_EQ(isShown("navigation-panel"), c.chooser == HomeScreen::Chooser::Panel);
    EXPECT_EQ(isShown("section-chips"), c.chooser == HomeScreen::Chooser::Chips);
    EXPECT_EQ(isShown("category"), c.chooser == HomeScreen::Chooser::Menu);
    if (c.chooser == HomeScreen::Chooser::Panel) {
      EXPECT_EQ(home().panelLowerBlockShown(), c.lowerBlock);
    }
  }
}

TEST_F(HomeScreenTest, TheGridCreatesOnlyCardsNearTheView) {
  for (int i = 0; i < 60; ++i) save("Entry " + std::to_string(i), "note");
  show(1280, 800);
  EntryGrid& grid = home().grid();
  ASSERT_EQ(grid.entries().size(), 60u);
  EXPECT_GT(grid.cardsCreated(), 0u);
  EXPECT_LT(grid.cardsCreated(), 30u) << "cards for the view and a screen around it";
  const std::size_t created = grid.cardsCreated();

  // Keyboard: End goes to the last entry, scrolling there without more cards.
  ASSERT_NE(grid.cardAt(0), nullptr);
  grid.cardAt(0)->grab_focus();
  ASSERT_TRUE(grid.cardAt(0)->is_focus());
  testing::pressKey(*window, GDK_KEY_End);
  settle();
  ASSERT_NE(grid.cardAt(59), nullptr);
  EXPECT_TRUE(grid.cardAt(59)->is_focus());
  EXPECT_EQ(grid.cardAt(0), nullptr) << "the first card went back to the pool";
  testing::pressKey(*window, GDK_KEY_Up);
  settle();
  const int columns = EntryGrid::columnsFor(grid.get_allocated_width());
  ASSERT_NE(grid.cardAt(59 - columns), nullptr);
  EXPECT_TRUE(grid.cardAt(59 - columns)->is_focus());
  EXPECT_LE(grid.cardsCreated(), created + 1);

  // A search narrows the list by binding the cards on show again.
  testing::typeText(shown<Gtk::Entry>("search"), "Entry 42");
  ASSERT_TRUE(pumpUntil([&] { return grid.entries().size() == 1u; }));
  EXPECT_LE(grid.cardsCreated(), created + 1);
}

TEST_F(HomeScreenTest, SyncProgressLeavesTheCardsAlone) {
  for (int i = 0; i < 5; ++i) save("Entry " + std::to_string(i), "note");
  std::filesystem::create_directories(temp / "shared");
  ASSERT_TRUE(
      blockOn(controller->connect(std::make_shared<DirectorySharedFolder>(temp / "shared"))))
      << controller->error().value_or("");
  show();
  ASSERT_TRUE(isShown("sync"));
  const std::size_t binds = home().grid().bindCount();
  const std::size_t created = home().grid().cardsCreated();
  int progressReports = 0;
  Subscription watcher = controller->addListener([&] {
    if (controller->syncProgress()) ++progressReports;
  });
  blockOn(controller->sync(false));
  settle();
  EXPECT_GT(progressReports, 0);
  EXPECT_EQ(home().grid().bindCount(), binds);
  EXPECT_EQ(home().grid().cardsCreated(), created);
}

// Scrolled to its end, the list leaves the floating button room below the last row, at every
// layout: the button covers no card there.
TEST_F(HomeScreenTest, TheFloatingButtonCoversNoCardAtTheEndOfTheList) {
  for (int i = 0; i < 9; ++i) save("Entry " + std::to_string(i), "note");
  ASSERT_TRUE(blockOn(controller->setPreference("lastSection", Value("all"))));
  show(1280, 800);
  for (const int width : {1280, 800, 480}) {
    SCOPED_TRACE(width);
    resize(width, 800);
    EntryGrid& grid = home().grid();
    auto adjustment = grid.get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    settle();
    EntryCard* last = grid.cardAt(grid.entries().size() - 1);
    ASSERT_NE(last, nullptr);
    auto& button = shown("new-entry");
    int cardX = 0;
    int cardY = 0;
    int buttonX = 0;
    int buttonY = 0;
    ASSERT_TRUE(last->translate_coordinates(*window, 0, 0, cardX, cardY));
    ASSERT_TRUE(button.translate_coordinates(*window, 0, 0, buttonX, buttonY));
    EXPECT_LE(cardY + last->get_allocated_height(), buttonY)
        << "the last card ends below the top of the floating button";
  }
}

// A notebook with a card of most kinds, with long words and long lines, as people write them.
void fillNotebook(NotesController& controller) {
  auto save = [&](SaveItemRequest request) {
    ASSERT_TRUE(blockOn(controller.saveItem(std::move(request))))
        << controller.error().value_or("");
  };
  SaveItemRequest note;
  note.section = "note";
  note.title = "Wochenplan mit Elternabend und Donnerstagsgesprächen";
  note.body = "Montag Sport, Dienstag Chor, Mittwoch frei. Donnerstag Elternabend um 19 Uhr.";
  note.tags = {"privat", "woche", "familienangelegenheiten"};
  save(std::move(note));
  SaveItemRequest task;
  task.section = "task";
  task.title = "Steuererklärungsunterlagen zusammenstellen";
  task.body = "Belege sortieren";
  task.details = EntryDetails{.dueDate = "2026-12-20", .codeLanguage = {}, .flag = "red"};
  save(std::move(task));
  SaveItemRequest shopping;
  shopping.section = "shopping";
  shopping.title = "Wocheneinkauf";
  shopping.content = ContentDetails{};
  shopping.content->shoppingStore = "Wochenmarkt am Rathausplatz";
  ValueList items;
  for (const char* text : {"Vollkornbrot", "Hafermilch", "Äpfel", "Kartoffeln", "Käse", "Eier"}) {
    items.push_back(ValueMap{{"id", text}, {"text", text}, {"checked", false}});
  }
  shopping.shoppingItems = std::move(items);
  save(std::move(shopping));
  SaveItemRequest snippet;
  snippet.section = "snippet";
  snippet.title = "Backup";
  snippet.body = "rsync -a --delete ~/Dokumente/ /media/sicherung/dokumente/\necho fertig";
  snippet.details = EntryDetails{.dueDate = {}, .codeLanguage = "bash", .flag = {}};
  save(std::move(snippet));
  SaveItemRequest idea;
  idea.section = "idea";
  idea.title = "Gemeinschaftsgarten";
  idea.body = "Hochbeete auf dem Innenhof";
  save(std::move(idea));
}

// Every shown widget below `widget` whose right edge lies past `right` in `window`'s
// coordinates, as "name (type)" lines. Scrolled windows that scroll sideways may hold wider
// children.
void collectOverflow(Gtk::Widget& widget, Gtk::Widget& window, int right, std::string& found) {
  if (!widget.get_mapped()) return;
  int x = 0;
  int y = 0;
  if (widget.translate_coordinates(window, 0, 0, x, y) &&
      x + widget.get_allocated_width() > right) {
    found += widget.get_name() + " (" + G_OBJECT_TYPE_NAME(widget.gobj()) + ") ends at " +
             std::to_string(x + widget.get_allocated_width()) + "\n";
  }
  if (auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(&widget)) {
    Gtk::PolicyType horizontal = Gtk::POLICY_NEVER;
    Gtk::PolicyType vertical = Gtk::POLICY_NEVER;
    scrolled->get_policy(horizontal, vertical);
    if (horizontal != Gtk::POLICY_NEVER) return;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      collectOverflow(*child, window, right, found);
    }
  }
}

// The shown widgets below `widget` that ask for more than `limit` wide, indented by depth, so
// that a failure names the widget that holds the window open.
std::string widerThan(Gtk::Widget& widget, int limit, int depth = 0) {
  if (!widget.get_visible()) return {};
  int minimum = 0;
  int natural = 0;
  widget.get_preferred_width(minimum, natural);
  if (minimum <= limit) return {};
  std::string found = std::string(2 * depth, ' ') + widget.get_name() + " (" +
                      G_OBJECT_TYPE_NAME(widget.gobj()) + ") " + std::to_string(minimum) + "\n";
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      found += widerThan(*child, limit, depth + 1);
    }
  }
  return found;
}

TEST_F(HomeScreenTest, ANarrowWindowFitsEveryLanguageAndNotebook) {
  constexpr int width = 480;
  constexpr int height = 800;
  struct Case {
    const char* language;
    bool full;
  };
  const Case cases[] = {{"de", false}, {"de", true}, {"ja", false}, {"ja", true}};
  for (const Case& c : cases) {
    const std::string name = std::string(c.language) + (c.full ? " full" : " empty");
    SCOPED_TRACE(name);
    TearDown();
    controller =
        std::make_unique<NotesController>(FileLocalStore(temp / name, Fs::posix(), clock), clock);
    ASSERT_TRUE(blockOn(controller->initialize()));
    ASSERT_TRUE(setConfig("language", c.language));
    if (c.full) {
      fillNotebook(*controller);
      ASSERT_TRUE(blockOn(controller->setPreference("lastSection", Value("all"))));
    }
    show();
    window->resize(width, height);
    settle();
    ASSERT_TRUE(pumpUntil([&] { return home().chooser() == HomeScreen::Chooser::Menu; }));
    settle();

    int minimum = 0;
    int natural = 0;
    window->get_preferred_width(minimum, natural);
    EXPECT_LE(minimum, width) << widerThan(*window, width);
    ASSERT_TRUE(pumpUntil([&] { return window->get_allocated_width() == width; }))
        << "the window stays " << window->get_allocated_width() << " wide";
    // A busy machine may show the window at its new width a frame before the children are
    // allocated again.
    std::string overflow;
    pumpUntil([&] {
      overflow.clear();
      collectOverflow(*window, *window, width, overflow);
      return overflow.empty();
    });
    EXPECT_EQ(overflow, "");

    EntryGrid& grid = home().grid();
    ASSERT_EQ(grid.entries().empty(), !c.full);
    if (!c.full) continue;
    EXPECT_EQ(EntryGrid::columnsFor(grid.get_allocated_width()), 1);
    // One column: every card starts at the same place and the next one sits below it.
    EntryCard* first = grid.cardAt(0);
    EntryCard* second = grid.cardAt(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const Gtk::Allocation a = first->get_allocation();
    const Gtk::Allocation b = second->get_allocation();
    EXPECT_EQ(a.get_x(), b.get_x());
    EXPECT_EQ(b.get_y(), a.get_y() + a.get_height() + EntryGrid::spacing);
    EXPECT_LE(a.get_width(), EntryGrid::maxColumnWidth);

    // Just too wide for one column, the grid's columns are at their narrowest; every card's
    // content still fits into its card.
    const int twoColumns = 2 * EntryGrid::padding + EntryGrid::maxColumnWidth + 1;
    resize(twoColumns, height);
    ASSERT_EQ(EntryGrid::columnsFor(grid.get_allocated_width()), 2);
    for (std::size_t i = 0; i < grid.entries().size(); ++i) {
      EntryCard* card = grid.cardAt(i);
      ASSERT_NE(card, nullptr);
      int contentMinimum = 0;
      int contentNatural = 0;
      card->get_child()->get_preferred_width(contentMinimum, contentNatural);
      EXPECT_LE(contentMinimum + card->get_child()->get_margin_start() +
                    card->get_child()->get_margin_end(),
                card->get_allocated_width())
          << "card " << i << "\n"
          << widerThan(*card->get_child(), card->get_allocated_width() / 2);
    }
  }
}

TEST_F(HomeScreenTest, RecipeAndHomeworkFilterChips) {
  ASSERT_TRUE(setConfig("language", "en"));
  ASSERT_TRUE(blockOn(controller->setVisibleSections({"recipe", "homework"})));
  SaveItemRequest soup;
  soup.title = "Soup";
  soup.section = "recipe";
  soup.tags = {"warm"};
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(soup))));
  save("Salad", "recipe");
  show();
  blockOn(home().chooseSection("recipe"));
  settle();
  ASSERT_TRUE(isShown("filter-favorites"));
  EXPECT_FALSE(isShown("show-completed"));
  click("filter-tag-warm");
  ASSERT_EQ(home().grid().entries().size(), 1u);
  EXPECT_EQ(home().filters().tagFilter, "warm");
  click("filter-tag-warm");
  EXPECT_EQ(home().grid().entries().size(), 2u);
  click("filter-favorites");
  EXPECT_TRUE(home().filters().favoritesOnly);
  EXPECT_TRUE(isShown("empty-state"));
  EXPECT_EQ(shown<Gtk::Label>("empty-title").get_text(), "Your next idea starts here.");

  blockOn(home().chooseSection("homework"));
  settle();
  EXPECT_FALSE(home().filters().favoritesOnly) << "another section clears the filters";
  EXPECT_TRUE(isShown("show-completed"));
  EXPECT_FALSE(isShown("filter-chips")) << "no subjects, no chips";
}

// Assistive technology reaches the controls through the accessible tree, which these walk in
// each state that shows other controls.
TEST_F(HomeScreenTest, EveryControlIsNamedInEachLayout) {
  save("Shopping on Friday", "note");
  save("A kite from bamboo", "idea");  // its card holds a check box
  importConflict();
  std::filesystem::create_directories(temp / "shared");
  ASSERT_TRUE(
      blockOn(controller->connect(std::make_shared<DirectorySharedFolder>(temp / "shared"))))
      << controller->error().value_or("");
  ASSERT_TRUE(blockOn(controller->setPreference("lastSection", Value("all"))));
  show(1280, 800);
  ASSERT_TRUE(isShown("conflict-review"));
  ASSERT_TRUE(isShown("sync"));
  struct Case {
    int width;
    HomeScreen::Chooser chooser;
  };
  for (const Case& c :
       {Case{1280, HomeScreen::Chooser::Panel}, Case{800, HomeScreen::Chooser::Chips},
        Case{480, HomeScreen::Chooser::Menu}}) {
    SCOPED_TRACE(c.width);
    resize(c.width, 800);
    ASSERT_EQ(home().chooser(), c.chooser);
    EXPECT_TRUE(testing::everyControlNamed(*window));
  }

  // The narrow layout's section menu, open. Without an event that opened it GTK warns once.
  auto& menu = shown<Gtk::ComboBoxText>("category");
  menu.popup();
  ASSERT_TRUE(pumpUntil([&] { return menu.property_popup_shown().get_value(); }));
  settle();
  EXPECT_TRUE(testing::everyControlNamed(*window)) << "with the section menu open";
  menu.popdown();
  settle();
}

TEST_F(HomeScreenTest, EveryControlIsNamedWhenEmptyFilteredOrFailing) {
  auto fs = std::make_shared<FaultyFs>();
  controller = std::make_unique<NotesController>(FileLocalStore(temp / "faulty", fs, clock), clock);
  ASSERT_TRUE(blockOn(controller->initialize()));
  show();
  ASSERT_TRUE(isShown("create-first-entry"));
  EXPECT_TRUE(testing::everyControlNamed(*window)) << "an empty notebook";

  SaveItemRequest soup;
  soup.title = "Soup";
  soup.section = "recipe";
  soup.tags = {"warm"};
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(soup))));
  blockOn(home().chooseSection("recipe"));
  settle();
  ASSERT_TRUE(isShown("filter-tag-warm"));
  EXPECT_TRUE(testing::everyControlNamed(*window)) << "the recipe filter chips";

  fs->fail(FaultyFs::Operation::createNew, EACCES);
  fs->fail(FaultyFs::Operation::rename, EACCES);
  blockOn(home().chooseSection("task"));
  settle();
  ASSERT_TRUE(isShown("error-retry"));
  EXPECT_TRUE(testing::everyControlNamed(*window)) << "the storage error banner";
}

TEST_F(HomeScreenTest, ThePlaceholderScreenIsUsableByKeyboardAndScreenReader) {
  navigation = std::make_shared<EditorNavigation>(std::make_shared<AppScreenFactory>());
  show();
  openSettings();
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));
  testing::pressKey(*window, GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return app->stack().depth() == 1u; }));
}

// The home screen by keyboard alone, as someone who does not use a pointer meets it: every
// control in reading order, the floating button last, a card opened with Return and left again
// with Escape, back on the same card.
TEST_F(HomeScreenTest, TheKeyboardAloneReachesEveryControl) {
  navigation = std::make_shared<EditorNavigation>(std::make_shared<AppScreenFactory>());
  save("Shopping on Friday", "note");
  save("A kite from bamboo", "idea");  // its card holds a check box
  importConflict();
  std::filesystem::create_directories(temp / "shared");
  ASSERT_TRUE(
      blockOn(controller->connect(std::make_shared<DirectorySharedFolder>(temp / "shared"))))
      << controller->error().value_or("");
  ASSERT_TRUE(blockOn(controller->setPreference("lastSection", Value("all"))));
  show(1280, 800);
  ASSERT_TRUE(testing::activate(*window));
  for (const int width : {1280, 800, 480}) {
    SCOPED_TRACE(width);
    resize(width, 800);
    EXPECT_TRUE(testing::everyControlReachedByTab(*window));
  }
  resize(1280, 800);

  window->unset_focus();
  const std::vector<Gtk::Widget*> round = testing::tabCycle(*window);
  std::vector<std::string> names;
  for (Gtk::Widget* widget : round) names.push_back(widget ? widget->get_name() : "");
  auto at = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  ASSERT_EQ(names.front(), "section-all") << "the panel first, at the start of the line";
  EXPECT_LT(at("section-homework"), at("sync"));
  EXPECT_LT(at("sync"), at("settings"));
  EXPECT_LT(at("settings"), at("conflict-review"));
  EXPECT_LT(at("conflict-review"), at("search"));
  EXPECT_LT(at("search"), at("show-completed"));
  EXPECT_LT(at("show-completed"), at("entry-card"));
  EXPECT_LT(at("entry-card"), at("idea-done"));
  EXPECT_EQ(names.back(), "new-entry") << "the floating button after what it floats over";

  // Up and Down move through the sections; Return on a card opens it, Escape comes back to it.
  Gtk::Widget& all = shown("section-all");
  all.grab_focus();
  testing::pressKey(*window, GDK_KEY_Down);
  EXPECT_EQ(window->get_focus()->get_name(), "section-note");
  testing::pressKey(*window, GDK_KEY_Up);
  EXPECT_EQ(window->get_focus(), &all);
  resize(800, 800);
  Gtk::Widget& allChip = shown("section-all");
  allChip.grab_focus();
  testing::pressKey(*window, GDK_KEY_Right);
  EXPECT_EQ(window->get_focus()->get_name(), "section-note") << "the chips go sideways";
  testing::pressKey(*window, GDK_KEY_Left);
  EXPECT_EQ(window->get_focus(), &allChip);
  resize(1280, 800);
  EntryCard* card = home().grid().cardAt(0);
  ASSERT_NE(card, nullptr);
  card->grab_focus();
  testing::pressKey(*window, GDK_KEY_Return);
  settle();
  ASSERT_EQ(app->stack().depth(), 2u) << "the card opened its entry";
  ASSERT_TRUE(pumpUntil([&] { return !app->stack().get_transition_running(); }));
  settle();
  EXPECT_TRUE(testing::everyControlReachedByTab(*window)) << "the placeholder page";
  testing::pressKey(*window, GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return app->stack().depth() == 1u; }));
  settle();
  EXPECT_EQ(window->get_focus(), card) << "back where the user left";
}

// Ctrl+F goes to the search field and F10 to the settings, wherever the focus is.
TEST_F(HomeScreenTest, ShortcutsForTheSearchAndTheSettings) {
  save("Note", "note");
  show();
  shown("section-all").grab_focus();
  testing::pressKey(*window, GDK_KEY_f, GDK_CONTROL_MASK);
  EXPECT_EQ(window->get_focus(), &shown<Gtk::Entry>("search"));
  testing::pressKey(*window, GDK_KEY_F10);
  settle();
  EXPECT_EQ(screens.built, std::vector<std::string>{"settings"});
  testing::pressKey(*window, GDK_KEY_F10);
  testing::pressKey(*window, GDK_KEY_f, GDK_CONTROL_MASK);
  settle();
  EXPECT_EQ(screens.built.size(), 1u) << "not while another screen is on top";
}

// A screen reader hears which section and which filters are chosen, and how many entries each
// section holds, as the eye sees them.
TEST_F(HomeScreenTest, TheChosenSectionAndFiltersSayTheirState) {
  ASSERT_TRUE(setConfig("language", "en"));
  ASSERT_TRUE(blockOn(controller->setVisibleSections({"note", "task", "recipe"})));
  save("One", "note");
  save("Two", "note");
  SaveItemRequest soup;
  soup.title = "Soup";
  soup.section = "recipe";
  soup.tags = {"warm"};
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(soup))));
  show();
  auto checked = [&](const std::string& name) {
    const ObjectPtr<AtkStateSet> states(
        atk_object_ref_state_set(shown(name).get_accessible()->gobj()));
    return atk_state_set_contains_state(states.get(), ATK_STATE_CHECKED) != 0;
  };
  auto description = [&](const std::string& name) {
    const char* text = atk_object_get_description(shown(name).get_accessible()->gobj());
    return std::string(text ? text : "");
  };
  for (const int width : {1280, 800}) {
    SCOPED_TRACE(width);
    resize(width, 800);
    click("section-task");
    ASSERT_TRUE(pumpUntil([&] { return home().filters().section == "task"; }));
    EXPECT_TRUE(checked("section-task"));
    EXPECT_FALSE(checked("section-note"));
    EXPECT_EQ(atk_object_get_role(shown("section-task").get_accessible()->gobj()),
              ATK_ROLE_RADIO_BUTTON);
    EXPECT_EQ(description("section-note"), "Entries: 2");
    EXPECT_EQ(description("section-all"), "Entries: 3");
    EXPECT_EQ(description("section-task"), "Entries: 0");
  }

  click("section-recipe");
  ASSERT_TRUE(pumpUntil([&] { return home().filters().section == "recipe"; }));
  EXPECT_FALSE(checked("filter-tag-warm"));
  click("filter-tag-warm");
  EXPECT_TRUE(checked("filter-tag-warm")) << "the chip built again says the filter is on";
  EXPECT_EQ(home().filters().tagFilter, "warm");
  click("filter-tag-warm");
  EXPECT_FALSE(checked("filter-tag-warm"));
  EXPECT_FALSE(home().filters().tagFilter.has_value());
}

// Tools and tests find a control by the same identifier in every language.
TEST_F(HomeScreenTest, ControlsCarryTheirIdentifierAsAccessibleId) {
  navigation = std::make_shared<EditorNavigation>(std::make_shared<AppScreenFactory>());
  show();
  EXPECT_TRUE(testing::findableByAccessibleId(*window, {"create-first-entry", "settings"}));
  save("Call the plumber", "task");
  save("A kite from bamboo", "idea");
  blockOn(home().chooseSection("all"));
  const std::vector<std::string> ids = {"new-entry",   "search",       "settings",
                                        "section-all", "section-task", "show-completed",
                                        "entry-card",  "idea-done"};
  // What has just been shown counts as on screen once the next layout placed it, which a busy
  // machine may run a few frames later.
  pumpUntil([&] { return static_cast<bool>(testing::findableByAccessibleId(*window, ids)); });
  EXPECT_TRUE(testing::findableByAccessibleId(*window, ids));
  resize(480, 800);
  EXPECT_TRUE(testing::findableByAccessibleId(*window, {"category", "search", "new-entry"}));
  openSettings();
  EXPECT_TRUE(testing::findableByAccessibleId(*window, {"back"}));
}

// Not a check: draws the home screen (empty, and with a notebook of most kinds of entry and a
// conflict) in light and dark at a wide and a narrow width, and a placeholder screen, for
// looking at. Run with --gtest_also_run_disabled_tests; the pictures go to the folder named by
// PELMORA_SHOTS_DIR (the temporary folder when unset).
TEST_F(HomeScreenTest, DISABLED_DrawsTheHomeScreen) {
  const char* folder = std::getenv("PELMORA_SHOTS_DIR");
  const std::filesystem::path shots = folder ? folder : std::filesystem::temp_directory_path();
  auto grab = [&](const std::string& name) {
    // The pointer rests in a corner, where it hovers over nothing.
    GdkDisplay* display = gdk_display_get_default();
    gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)),
                    gdk_display_get_default_screen(display), 0, 799);
    settle();
    testing::pumpFor(300);
    settle();
    auto shot =
        Gdk::Pixbuf::create(window->get_window(), 0, 0, window->get_width(), window->get_height());
    shot->save((shots / (name + ".png")).string(), "png");
  };
  blockOn(BrandImages::load(PELMORA_BUNDLE_DIR "/data/assets"));
  for (const char* theme : {"light", "dark"}) {
    for (const bool full : {false, true}) {
      TearDown();
      const std::string name = std::string(theme) + (full ? "_entries" : "_empty");
      controller =
          std::make_unique<NotesController>(FileLocalStore(temp / name, Fs::posix(), clock), clock);
      ASSERT_TRUE(blockOn(controller->initialize()));
      ASSERT_TRUE(setConfig("theme", theme));
      if (full) {
        using testing::document;
        using testing::record;
        const ValueMap base =
            testing::with(testing::validEntry("c1", "Geteilt"), "section", "note");
        ASSERT_TRUE(blockOn(controller->importText(
            document({record("r1", "item:c1", base),
                      record("r2", "item:c1", testing::with(base, "body", "eins"), {"r1"},
                             "2024-01-02T10:00:00.000Z"),
                      record("r3", "item:c1", testing::with(base, "body", "zwei"), {"r1"},
                             "2024-01-02T10:00:00.000Z")}))));
        fillNotebook(*controller);
        ASSERT_TRUE(blockOn(controller->setPreference("lastSection", Value("all"))));
      }
      show(1280, 800);
      grab("home_" + name + "_1280");
      resize(600, 800);
      grab("home_" + name + "_600");
      if (!full) {
        // As while the controller is busy: the first entry cannot be started yet.
        shown("create-first-entry").set_sensitive(false);
        testing::pumpFor(300);
        grab("home_" + name + "_600_disabled");
      }
    }
    PelmoraAppOptions options = appOptions();
    options.editorScreens = std::make_shared<AppScreenFactory>();
    window.reset();
    showApp(std::move(options), 800, 500);
    click("settings");
    grab(std::string("pending_") + theme);

    // The kit's dialogs over the window, in its theme.
    auto grabDialog = [&](const std::string& dialogName, const std::string& name) {
      settle();
      testing::pumpFor(200);
      for (Gtk::Window* toplevel : Gtk::Window::list_toplevels()) {
        if (toplevel->get_name() != dialogName) continue;
        auto shot = Gdk::Pixbuf::create(toplevel->get_window(), 0, 0, toplevel->get_width(),
                                        toplevel->get_height());
        shot->save((shots / (name + ".png")).string(), "png");
        dynamic_cast<Gtk::Dialog*>(toplevel)->response(Gtk::RESPONSE_CANCEL);
      }
      settle();
    };
    Notice notice{.id = "error-details",
                  .title = app->language().tr("Details"),
                  .message = "Permission denied: /home/user/.local/share/pelmora/items.json",
                  .selectable = true};
    detach(inform(*app->stack().top(), std::move(notice)));
    grabDialog("error-details-dialog", std::string("notice_") + theme);
    Question question{.id = "delete",
                      .title = app->language().tr("Delete entry?"),
                      .message = "",
                      .confirmLabel = app->language().tr("Delete"),
                      .destructive = true};
    detach([](Task<bool> asked) -> Task<void> {
      co_await std::move(asked);
    }(confirm(*app->stack().top(), std::move(question))));
    grabDialog("delete-dialog", std::string("confirm_") + theme);
  }

  // The states a new user meets next: connected, with cards that test the layout, the section
  // chips at a middle width, a search that finds nothing, and the details of a load error.
  auto grabScreen = [&](const std::string& name) {
    settle();
    GdkWindow* root = gdk_get_default_root_window();
    auto shot = Glib::wrap(gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                      gdk_window_get_height(root)));
    shot->save((shots / (name + ".png")).string(), "png");
  };
  for (const char* theme : {"light", "dark"}) {
    TearDown();
    const std::string name = std::string("look_") + theme;
    controller =
        std::make_unique<NotesController>(FileLocalStore(temp / name, Fs::posix(), clock), clock);
    ASSERT_TRUE(blockOn(controller->initialize()));
    ASSERT_TRUE(setConfig("theme", theme));
    fillNotebook(*controller);
    SaveItemRequest emptyList;
    emptyList.section = "shopping";
    emptyList.title = "Noch leer";
    emptyList.shoppingItems = ValueList{};
    ASSERT_TRUE(blockOn(controller->saveItem(std::move(emptyList))));
    SaveItemRequest longWord;
    longWord.section = "note";
    longWord.title = "Dateiname_ohne_Leerzeichen_und_sehr_lang";
    longWord.body = "/home/benutzer/Dokumente/Projekte/ohne_Leerzeichen_geschriebener_Pfad.txt";
    ASSERT_TRUE(blockOn(controller->saveItem(std::move(longWord))));
    SaveItemRequest oneLine;
    oneLine.section = "snippet";
    oneLine.title = "Eine Zeile";
    oneLine.body = "ls -la";
    ASSERT_TRUE(blockOn(controller->saveItem(std::move(oneLine))));
    SaveItemRequest overdue;
    overdue.section = "task";
    overdue.title = "Überfällig";
    overdue.details = EntryDetails{.dueDate = "2025-12-01", .codeLanguage = {}, .flag = {}};
    ASSERT_TRUE(blockOn(controller->saveItem(std::move(overdue))));
    SaveItemRequest idea;
    idea.section = "idea";
    idea.title = "Umgesetzt";
    idea.done = true;
    ASSERT_TRUE(blockOn(controller->saveItem(std::move(idea))));
    ASSERT_TRUE(blockOn(controller->setPreference("showCompleted", Value(true))));
    ASSERT_TRUE(blockOn(controller->setPreference("lastSection", Value("all"))));
    using testing::document;
    using testing::record;
    const ValueMap base = testing::with(testing::validEntry("c1", "Geteilt"), "section", "note");
    ASSERT_TRUE(blockOn(controller->importText(
        document({record("r1", "item:c1", base),
                  record("r2", "item:c1", testing::with(base, "body", "eins"), {"r1"},
                         "2024-01-02T10:00:00.000Z"),
                  record("r3", "item:c1", testing::with(base, "body", "zwei"), {"r1"},
                         "2024-01-02T10:00:00.000Z")}))));
    std::filesystem::create_directories(temp / (name + "-shared"));
    ASSERT_TRUE(blockOn(
        controller->connect(std::make_shared<DirectorySharedFolder>(temp / (name + "-shared")))));
    show(1280, 800);
    grab(name + "_1280");
    auto& grid = home().grid();
    grid.get_vadjustment()->set_value(grid.get_vadjustment()->get_upper());
    grab(name + "_1280_end");
    grid.get_vadjustment()->set_value(0);

    // The tooltip of the sync button, which sits at the window's right edge.
    auto& sync = shown("sync");
    int x = 0;
    int y = 0;
    sync.translate_coordinates(*window, sync.get_allocated_width() / 2,
                               sync.get_allocated_height() / 2, x, y);
    int originX = 0;
    int originY = 0;
    window->get_window()->get_origin(originX, originY);
    GdkDisplay* display = gdk_display_get_default();
    gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)),
                    gdk_display_get_default_screen(display), originX + x, originY + y);
    testing::pumpUntil(
        [] {
          for (Gtk::Window* toplevel : Gtk::Window::list_toplevels()) {
            if (toplevel->get_type_hint() == Gdk::WINDOW_TYPE_HINT_TOOLTIP &&
                toplevel->get_mapped()) {
              return true;
            }
          }
          return false;
        },
        std::chrono::seconds(3));
    testing::pumpFor(50);
    grabScreen(name + "_tooltip");

    resize(720, 800);
    grab(name + "_720");
    testing::typeText(shown<Gtk::Entry>("search"), "nichts dergleichen");
    grab(name + "_nomatch");

    // A workspace file that is no JSON: the banner and its details.
    TearDown();
    std::filesystem::create_directories(temp / (name + "-broken"));
    std::ofstream(temp / (name + "-broken") / "workspace.json") << "{ not json";
    controller = std::make_unique<NotesController>(
        FileLocalStore(temp / (name + "-broken"), Fs::posix(), clock), clock);
    blockOn(controller->initialize());
    show(1280, 800);
    grab(name + "_error");
    click("error-details");
    settle();
    testing::pumpFor(200);
    if (Gtk::Window* details = testing::findWindow("error-details-dialog")) {
      Glib::wrap(gdk_pixbuf_get_from_window(details->get_window()->gobj(), 0, 0,
                                            details->get_width(), details->get_height()))
          ->save((shots / (name + "_error_details.png")).string(), "png");
      dynamic_cast<Gtk::Dialog*>(details)->response(Gtk::RESPONSE_OK);
      settle();
    }
  }
  BrandImages::clear();
}

}  // namespace
}  // namespace pelmora
