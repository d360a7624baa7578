// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/navigation/editor_navigation.h"

#include <gtkmm/label.h>

#include <string>
#include <vector>

#include "app/navigation/screen_stack.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"
#include "toolkit/completion.h"

namespace pelmora {
namespace {

class EditorNavigationTest : public testing::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    stack.setRoot(*Gtk::make_managed<Gtk::Label>("home"));
    navigation.attach(stack);
  }
  void open(RevisionPtr revision, bool editDetails = false, std::string section = "note") {
    blockOn(navigation.open(*controller, std::move(revision), editDetails, std::move(section)));
  }

  testing::ScreenLog log;
  ScreenStack stack;
  EditorNavigation navigation{testing::recordingScreens(log)};
};

TEST_F(EditorNavigationTest, ChoosesTheScreenBySectionAndDetails) {
  const RevisionPtr note = save("Note", "note");
  const RevisionPtr recipe = save("Soup", "recipe");
  const RevisionPtr list = save("Market", "shopping");
  struct Case {
    RevisionPtr revision;
    bool editDetails;
    std::string built;
    EditorNavigation::ScreenKind kind;
  };
  const Case cases[] = {
      {nullptr, false, "entry new task", EditorNavigation::ScreenKind::Entry},
      {note, false, "entry " + note->key() + " task", EditorNavigation::ScreenKind::Entry},
      {recipe, false, "recipe " + recipe->key(), EditorNavigation::ScreenKind::Recipe},
      {recipe, true, "entry " + recipe->key() + " task", EditorNavigation::ScreenKind::Entry},
      {list, false, "shopping " + list->key(), EditorNavigation::ScreenKind::ShoppingList},
      {list, true, "entry " + list->key() + " task", EditorNavigation::ScreenKind::Entry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.built);
    open(c.revision, c.editDetails, "task");
    ASSERT_FALSE(log.built.empty());
    EXPECT_EQ(log.built.back(), c.built);
    EXPECT_EQ(navigation.routeKind(), c.kind);
    EXPECT_EQ(navigation.openKey(),
              c.revision ? std::optional<std::string>(c.revision->key()) : std::nullopt);
    EXPECT_EQ(stack.top(), navigation.route());
    EXPECT_EQ(stack.depth(), 2u) << "one editor at a time";
  }
}

TEST_F(EditorNavigationTest, OpeningWhatIsAlreadyShownDoesNothing) {
  const RevisionPtr recipe = save("Soup", "recipe");
  open(recipe);
  open(recipe);
  EXPECT_EQ(log.built.size(), 1u);
  EXPECT_EQ(log.leaveRequests, 0);
  // Editing the details replaces the recipe screen; asking again once it is shown does not.
  open(recipe, true);
  open(recipe, true);
  open(recipe);
  EXPECT_EQ(log.built.size(), 2u);
  EXPECT_EQ(navigation.routeKind(), EditorNavigation::ScreenKind::Entry);
}

TEST_F(EditorNavigationTest, AScreenThatDeclinesToLeaveStaysOpen) {
  const RevisionPtr first = save("First", "note");
  const RevisionPtr second = save("Second", "note");
  open(first);
  const Gtk::Widget* firstScreen = navigation.route();
  log.mayLeave = false;
  open(second);
  EXPECT_EQ(log.leaveRequests, 1);
  EXPECT_EQ(navigation.route(), firstScreen);
  EXPECT_EQ(navigation.openKey(), first->key());

  log.mayLeave = true;
  open(second);
  EXPECT_EQ(log.leaveRequests, 2);
  EXPECT_EQ(navigation.openKey(), second->key());
  EXPECT_EQ(stack.depth(), 2u);
}

TEST_F(EditorNavigationTest, RefusesWhileBusyNotReadyCoveredOrAlreadyOpening) {
  const RevisionPtr first = save("First", "note");
  const RevisionPtr second = save("Second", "note");

  // Busy: a save is running.
  SaveItemRequest request;
  request.title = "Third";
  request.section = "note";
  Task<bool> saving = controller->saveItem(std::move(request));
  bool saved = false;
  auto waitForSave = [&]() -> Task<void> { saved = co_await std::move(saving); };
  Task<void> waiting = waitForSave();
  detach(std::move(waiting));
  ASSERT_TRUE(controller->busy());
  open(first);
  EXPECT_TRUE(log.built.empty());
  while (!saved) FakeClock::drainMainContext();

  // Not ready: a controller that has not loaded.
  NotesController unloaded(FileLocalStore(temp / "other", Fs::posix(), clock), clock);
  blockOn(navigation.open(unloaded, nullptr, false, "note"));
  EXPECT_TRUE(log.built.empty());

  // Covered: another screen lies above the open editor.
  open(first);
  ASSERT_EQ(log.built.size(), 1u);
  stack.push(*Gtk::make_managed<Gtk::Label>("dialog"));
  open(second);
  EXPECT_EQ(log.built.size(), 1u);
  EXPECT_EQ(log.leaveRequests, 0);
  ASSERT_TRUE(stack.pop());

  // Already opening: the first call waits for the open screen's answer.
  Completion gate;
  log.leaveGate = &gate;
  bool firstDone = false;
  auto openSecond = [&]() -> Task<void> {
    std::string section = "note";
    co_await navigation.open(*controller, second, false, std::move(section));
    firstDone = true;
  };
  Task<void> opening = openSecond();
  detach(std::move(opening));
  EXPECT_TRUE(navigation.opening());
  open(nullptr);
  EXPECT_EQ(log.leaveRequests, 1);
  gate.signal();
  while (!firstDone) FakeClock::drainMainContext();
  EXPECT_FALSE(navigation.opening());
  EXPECT_EQ(navigation.openKey(), second->key());
  EXPECT_EQ(log.built.size(), 2u);
}

TEST_F(EditorNavigationTest, NewJournalOpensTheExistingOneAndHiddenSectionsFallBack) {
  ASSERT_TRUE(blockOn(controller->setVisibleSections({"note", "journal"})));
  open(nullptr, false, "journal");
  EXPECT_EQ(log.built.back(), "entry new journal") << "no journal yet";
  stack.pop();

  const RevisionPtr journal = save("My days", "journal");
  for (const char* section : {"journal", "diary"}) {
    open(nullptr, false, section);
    EXPECT_EQ(navigation.openKey(), journal->key()) << section;
    stack.pop();
  }

  ASSERT_TRUE(blockOn(controller->setVisibleSections({"idea", "task"})));
  open(nullptr, false, "recipe");
  EXPECT_EQ(log.built.back(), "entry new task");
}

TEST_F(EditorNavigationTest, ClosingTheEditorOrDetachingForgetsTheRoute) {
  const RevisionPtr note = save("Note", "note");
  open(note);
  ASSERT_TRUE(navigation.route());
  ASSERT_TRUE(stack.pop());
  EXPECT_EQ(navigation.route(), nullptr);
  EXPECT_FALSE(navigation.routeKind());
  EXPECT_FALSE(navigation.openKey());

  // After closing, the same entry opens again.
  open(note);
  EXPECT_EQ(log.built.size(), 2u);

  navigation.detach();
  EXPECT_EQ(navigation.route(), nullptr);
  open(note);
  EXPECT_EQ(log.built.size(), 2u) << "a detached navigation opens nothing";
}

TEST_F(EditorNavigationTest, OpensTheConflictsAndSettingsScreensOnce) {
  navigation.openConflicts(*controller);
  navigation.openConflicts(*controller);
  EXPECT_EQ(log.built, std::vector<std::string>{"conflicts"}) << "a double click opens it once";
  EXPECT_EQ(stack.top(), navigation.page());
  ASSERT_TRUE(stack.pop());
  EXPECT_EQ(navigation.page(), nullptr);
  navigation.openSettings(*controller, nullptr);
  EXPECT_EQ(log.built.back(), "settings");
  EXPECT_EQ(stack.depth(), 2u);
  EXPECT_EQ(navigation.route(), nullptr) << "no editor route";

  navigation.detach();
  navigation.openConflicts(*controller);
  EXPECT_EQ(log.built.size(), 2u) << "nothing opens while detached";
}

}  // namespace
}  // namespace pelmora
