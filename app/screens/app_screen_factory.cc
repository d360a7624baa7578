// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/app_screen_factory.h"

#include "app/navigation/editor_navigation.h"
#include "app/screens/conflicts/conflicts_screen.h"
#include "app/screens/diary/diary_screen.h"
#include "app/screens/lists/recipe_screen.h"
#include "app/screens/lists/shopping_list_screen.h"
#include "app/screens/settings/settings_screen.h"

namespace pelmora {
namespace {

// Opens the entry screen for the entry's current revision, as "Edit entry" does.
std::function<void(RevisionPtr)> editEntry(NotesController& controller,
                                           EditorNavigation& navigation) {
  return [&controller, &navigation](RevisionPtr revision) {
    detach(navigation.open(controller, std::move(revision), true, std::string()));
  };
}

std::function<void()> reviewConflicts(NotesController& controller, EditorNavigation& navigation) {
  return [&controller, &navigation] { navigation.openConflicts(controller); };
}

}  // namespace

Gtk::Widget* AppScreenFactory::entryScreen(NotesController& controller, EditorNavigation&,
                                           RevisionPtr revision,
                                           const std::string& initialSection) {
  return Gtk::make_managed<DiaryScreen>(controller, std::move(revision), initialSection);
}

Gtk::Widget* AppScreenFactory::shoppingListScreen(NotesController& controller,
                                                  EditorNavigation& navigation,
                                                  RevisionPtr revision) {
  // A list that does not exist yet is written in the entry screen.
  if (!revision) return entryScreen(controller, navigation, nullptr, "shopping");
  return Gtk::make_managed<ShoppingListScreen>(controller, std::move(revision),
                                               editEntry(controller, navigation),
                                               reviewConflicts(controller, navigation));
}

Gtk::Widget* AppScreenFactory::recipeScreen(NotesController& controller,
                                            EditorNavigation& navigation, RevisionPtr revision) {
  if (!revision) return entryScreen(controller, navigation, nullptr, "recipe");
  return Gtk::make_managed<RecipeScreen>(controller, std::move(revision),
                                         editEntry(controller, navigation),
                                         reviewConflicts(controller, navigation));
}

Gtk::Widget* AppScreenFactory::conflictsScreen(NotesController& controller, EditorNavigation&) {
  return Gtk::make_managed<ConflictsScreen>(controller);
}

Gtk::Widget* AppScreenFactory::settingsScreen(NotesController& controller,
                                              DesktopController* desktop, EditorNavigation&) {
  return Gtk::make_managed<SettingsScreen>(controller, desktop);
}

}  // namespace pelmora
