// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "app/screens/lists/article_picker.h"
#include "app/screens/lists/recipe_screen.h"
#include "app/screens/lists/shopping_items_editor.h"
#include "app/screens/lists/shopping_list_screen.h"
#include "app/screens/lists/shopping_target.h"
#include "tests/ui/lists_fixture.h"

namespace pelmora {
namespace {

using testing::click;
using testing::findWindow;
using testing::pumpUntil;
using testing::settle;
using Items = std::vector<std::pair<std::string, bool>>;

class ShoppingListTest : public testing::ListsFixture {
 protected:
  ShoppingItemsEditor& editor(ShoppingListScreen& screen) { return *screen.itemsEditor(); }
  void waitIdle() {
    ASSERT_TRUE(pumpUntil([&] {
      auto* screen = dynamic_cast<ShoppingListScreen*>(app->stack().top());
      return !controller->busy() &&
             (!screen || (!screen->saving() && !screen->itemsEditor()->busy()));
    }));
    settle();
  }
  void typeAndAdd(const std::string& text) {
    testing::typeText(testing::shown<Gtk::Entry>(*app, "shopping-add"), text);
    click(*app, "shopping-add-button");
    waitIdle();
  }
};

TEST_F(ShoppingListTest, AddingANameFollowsTheItemRules) {
  struct Case {
    const char* name;
    Items before;
    Items after;
  };
  const Case cases[] = {
      {"an unchecked item of that name stays as it is",
       {{"tomatoes", false}},
       {{"tomatoes", false}}},
      {"a checked one is reopened", {{"tomatoes", true}}, {{"tomatoes", false}}},
      {"another name is appended, cleaned",
       {{"milk", false}},
       {{"milk", false}, {"Tomatoes", false}}},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevisionPtr list = shoppingList(c.name, c.before);
    auto& screen = open<ShoppingListScreen>(list);
    typeAndAdd("  Tomatoes \t ");
    EXPECT_EQ(storedItems(list->key()), c.after);
    EXPECT_EQ(editor(screen).addField().get_text(), "") << "the added text leaves the field";
    EXPECT_EQ(message(), "");
  }
}

TEST_F(ShoppingListTest, ABlankNameIsASuccessThatChangesNothing) {
  show();
  RevisionPtr list = shoppingList("Blank", {{"milk", false}});
  auto& screen = open<ShoppingListScreen>(list);
  const std::string before = controller->notebook().current(list->key())->id();
  EXPECT_TRUE(blockOn(editor(screen).addPending("   ")));
  EXPECT_EQ(controller->notebook().current(list->key())->id(), before) << "nothing was saved";
  EXPECT_FALSE(testing::shown<Gtk::Button>(*app, "shopping-add-button").is_sensitive());
}

TEST_F(ShoppingListTest, ACheckedItemCanBeUndoneForFiveSecondsThenItsRowGoes) {
  show();
  RevisionPtr list = shoppingList("Week", {{"Milk", false}, {"Bread", false}});
  auto& screen = open<ShoppingListScreen>(list);
  const std::string milk = idOf(list->key(), "Milk");

  // Undo within the five seconds: stored unchecked again, and the timer is gone.
  click(*app, "shopping-check-" + milk);
  waitIdle();
  EXPECT_EQ(storedItems(list->key()), (Items{{"Milk", true}, {"Bread", false}}));
  EXPECT_TRUE(testing::shown<Gtk::CheckButton>(*app, "shopping-check-" + milk).get_active());
  ASSERT_TRUE(isShown("shopping-undo-" + milk));
  clock.advance(std::chrono::seconds(4));
  click(*app, "shopping-undo-" + milk);
  waitIdle();
  EXPECT_EQ(storedItems(list->key()), (Items{{"Milk", false}, {"Bread", false}}));
  clock.advance(std::chrono::seconds(2));
  settle();
  EXPECT_TRUE(isShown("shopping-remove-" + milk)) << "an unchecked row stays";

  // Without Undo the row goes after five seconds, and the counter still counts it.
  click(*app, "shopping-check-" + milk);
  waitIdle();
  clock.advance(std::chrono::milliseconds(4900));
  settle();
  EXPECT_TRUE(isShown("shopping-row-" + milk));
  clock.advance(std::chrono::milliseconds(200));
  settle();
  EXPECT_FALSE(isShown("shopping-row-" + milk));
  EXPECT_EQ(editor(screen).visibleIds(), std::vector<std::string>{idOf(list->key(), "Bread")});
  EXPECT_EQ(testing::shown<Gtk::Label>(*app, "shopping-count").get_text(),
            app->language().trn("{checked} of {total} checked", "{checked} of {total} checked", 2,
                                {{"checked", "1"}, {"total", "2"}}));
}

TEST_F(ShoppingListTest, AFailedSaveShowsTheStoredItemsAndEndsTheTimer) {
  useFaultyStore();
  show();
  RevisionPtr list = shoppingList("Failing", {{"Milk", false}});
  auto& screen = open<ShoppingListScreen>(list);
  const std::string milk = idOf(list->key(), "Milk");
  failSaves();
  const std::size_t timers = clock.pendingTimers();
  click(*app, "shopping-check-" + milk);
  waitIdle();
  EXPECT_EQ(message(), tr("Not saved. Your draft stays open."));
  EXPECT_EQ(storedItems(list->key()), (Items{{"Milk", false}}));
  EXPECT_FALSE(testing::shown<Gtk::CheckButton>(*app, "shopping-check-" + milk).get_active())
      << "the box shows what is stored";
  EXPECT_TRUE(isShown("shopping-remove-" + milk));
  EXPECT_EQ(clock.pendingTimers(), timers + 1) << "the message's timer runs, not the row's";
  EXPECT_TRUE(editor(screen).enabled());
}

TEST_F(ShoppingListTest, ThePickerMarksItemsOnTheListAndAddsNewNames) {
  show();
  shoppingList("Earlier", {{"Bread", false}, {"Butter", false}});
  RevisionPtr list = shoppingList("Now", {{"Milk", false}, {"Eggs", true}});
  auto& screen = open<ShoppingListScreen>(list);
  // The chosen text is added once the dialog has answered, after the picker closed.
  auto chosen = [&] {
    ASSERT_TRUE(pumpUntil([&] { return !editor(screen).picking(); }));
    waitIdle();
  };

  auto pick = [&]() -> ArticlePicker& {
    click(*app, "shopping-previous");
    EXPECT_TRUE(pumpUntil([] { return findWindow("shopping-history-dialog") != nullptr; }));
    return *dynamic_cast<ArticlePicker*>(findWindow("shopping-history-dialog"));
  };
  {
    ArticlePicker& picker = pick();
    std::vector<std::pair<std::string, bool>> shown;
    for (const auto& candidate : picker.shown())
      shown.emplace_back(candidate.text, candidate.onList);
    EXPECT_EQ(shown, (Items{{"Milk", true}, {"Eggs", false}, {"Bread", false}, {"Butter", false}}))
        << "suggestions newest first, each item once, the unchecked one on the list marked";
    EXPECT_FALSE(picker.offersNew());
    EXPECT_TRUE(testing::everyControlNamed(picker));
    picker.choose(0);
    settle();
    EXPECT_NE(findWindow("shopping-history-dialog"), nullptr) << "a marked item cannot be chosen";
    picker.choose(1);
    chosen();
  }
  EXPECT_EQ(findWindow("shopping-history-dialog"), nullptr);
  EXPECT_EQ(storedItems(list->key()), (Items{{"Milk", false}, {"Eggs", false}})) << "reopened";

  {
    ArticlePicker& picker = pick();
    testing::typeText(picker.search(), "bu");
    EXPECT_EQ(picker.shown().size(), 1u);
    EXPECT_TRUE(picker.offersNew()) << "no shown item is called bu";
    testing::typeText(picker.search(), "butter");
    EXPECT_FALSE(picker.offersNew()) << "Butter is shown";
    testing::typeText(picker.search(), "butter milk");
    EXPECT_TRUE(picker.shown().empty());
    picker.search().activate();
    chosen();
  }
  EXPECT_EQ(storedItems(list->key()),
            (Items{{"Milk", false}, {"Eggs", false}, {"butter milk", false}}));
}

TEST_F(ShoppingListTest, LeavingWithTextInTheFieldAsksFirst) {
  struct Case {
    const char* answer;
    bool left;
    Items stored;
  };
  const Case cases[] = {
      {"keep", false, {{"Milk", false}}},
      {"discard", true, {{"Milk", false}}},
      {"save", true, {{"Milk", false}, {"Cheese", false}}},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    RevisionPtr list = shoppingList(c.answer, {{"Milk", false}});
    auto& screen = open<ShoppingListScreen>(list);
    testing::typeText(testing::shown<Gtk::Entry>(*app, "shopping-add"), "Cheese");
    EXPECT_TRUE(screen.hasDraft());
    click(*app, "back");
    ASSERT_TRUE(pumpUntil([] { return findWindow("switch-entry-dialog") != nullptr; }));
    click(*findWindow("switch-entry-dialog"), std::string("switch-entry-") + c.answer);
    ASSERT_TRUE(pumpUntil(
        [&] { return !controller->busy() && findWindow("switch-entry-dialog") == nullptr; }));
    if (c.left) {
      EXPECT_TRUE(
          pumpUntil([&] { return !dynamic_cast<ShoppingListScreen*>(app->stack().top()); }));
    }
    settle();
    EXPECT_EQ(dynamic_cast<ShoppingListScreen*>(app->stack().top()) == nullptr, c.left);
    EXPECT_EQ(storedItems(list->key()), c.stored);
    if (!c.left) {
      testing::shown<Gtk::Entry>(*app, "shopping-add").set_text("");
      app->stack().pop();
      settle();
    }
  }
}

TEST_F(ShoppingListTest, AListInConflictOrGoneIsReadOnly) {
  show();
  RevisionPtr list = shoppingList("Gone", {{"Milk", false}});
  open<ShoppingListScreen>(list);
  const std::string milk = idOf(list->key(), "Milk");
  ASSERT_TRUE(blockOn(controller->deleteItem(list->key(), list->id())));
  settle();
  EXPECT_TRUE(isShown("list-unavailable"));
  EXPECT_FALSE(testing::shown<Gtk::Widget>(*app, "shopping-check-" + milk).is_sensitive())
      << "the opened items are shown, read-only";
  EXPECT_FALSE(testing::shown<Gtk::Button>(*app, "edit-entry").is_sensitive());
}

TEST_F(ShoppingListTest, EditEntryOpensTheEditorAndTheScreenIsFoundByKeyboard) {
  show();
  RevisionPtr list = shoppingList("Keys", {{"Milk", false}, {"Eggs", true}}, "Market");
  open<ShoppingListScreen>(list);
  EXPECT_TRUE(isShown("shopping-store"));
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));
  click(*app, "edit-entry");
  ASSERT_TRUE(pumpUntil([&] { return isShown("entry-screen"); }));
  EXPECT_EQ(navigation->routeKind(), EditorNavigation::ScreenKind::Entry);
}

TEST_F(ShoppingListTest, ThreeIngredientsGoIntoANewListTitledShoppingList) {
  show();
  SaveItemRequest request;
  request.title = "Soup";
  request.section = "recipe";
  ContentDetails content;
  content.recipeIngredients =
      std::vector<std::string>{"2 onions", "1 l stock", "Salt", "2 onions "};
  request.content = std::move(content);
  RevisionPtr recipe = store(std::move(request));
  shoppingList("Existing", {{"Milk", false}}, "Corner shop");
  open<RecipeScreen>(recipe);
  click(*app, "recipe-add-to-shopping");
  ASSERT_TRUE(pumpUntil([] { return findWindow("shopping-target-dialog") != nullptr; }));
  auto& dialog = *dynamic_cast<ShoppingTarget*>(findWindow("shopping-target-dialog"));
  EXPECT_EQ(dialog.offered().size(), 1u);
  EXPECT_TRUE(testing::everyControlNamed(dialog));
  EXPECT_TRUE(testing::everyControlReachedByTab(dialog));
  testing::typeText(testing::shown<Gtk::Entry>(dialog, "shopping-target-title"), "   ");
  testing::typeText(testing::shown<Gtk::Entry>(dialog, "shopping-target-store"), " Market ");
  click(dialog, "shopping-target-add");
  ASSERT_TRUE(pumpUntil([] { return findWindow("shopping-target-dialog") == nullptr; }));
  settle();
  EXPECT_EQ(message(), tr("Ingredients added to the shopping list."));
  RevisionPtr created;
  for (const RevisionPtr& revision : controller->notebook().items()) {
    if (revision->data().get("title")->asString() == tr("Shopping list")) created = revision;
  }
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->data().get("shoppingStore")->asString(), "Market");
  EXPECT_EQ(storedItems(created->key()),
            (Items{{"2 onions", false}, {"1 l stock", false}, {"Salt", false}}))
      << "the same item twice is added once";
}

TEST_F(ShoppingListTest, AddingToAListThatWentAwayKeepsTheDialogOpen) {
  show();
  SaveItemRequest request;
  request.title = "Cake";
  request.section = "recipe";
  ContentDetails content;
  content.recipeIngredients = std::vector<std::string>{"Flour"};
  request.content = std::move(content);
  RevisionPtr recipe = store(std::move(request));
  RevisionPtr list = shoppingList("Target", {{"flour", true}});
  open<RecipeScreen>(recipe);
  click(*app, "recipe-add-to-shopping");
  ASSERT_TRUE(pumpUntil([] { return findWindow("shopping-target-dialog") != nullptr; }));
  auto& dialog = *dynamic_cast<ShoppingTarget*>(findWindow("shopping-target-dialog"));
  testing::shown<Gtk::ComboBoxText>(dialog, "shopping-target-list").set_active(1);
  ASSERT_TRUE(blockOn(controller->deleteItem(list->key(), list->id())));
  click(dialog, "shopping-target-add");
  settle();
  EXPECT_TRUE(dialog.failed());
  EXPECT_TRUE(testing::findShown(dialog, "shopping-target-failure"));
  click(dialog, "shopping-target-cancel");
  ASSERT_TRUE(pumpUntil([] { return findWindow("shopping-target-dialog") == nullptr; }));
}

}  // namespace
}  // namespace pelmora
