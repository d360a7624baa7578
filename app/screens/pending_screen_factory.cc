// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/pending_screen_factory.h"

#include "app/l10n/app_text.h"
#include "app/models/entry_helpers.h"
#include "app/navigation/editor_navigation.h"
#include "app/screens/conflicts/conflicts_screen.h"
#include "app/screens/editor/editor_screen.h"
#include "app/screens/lists/recipe_screen.h"
#include "app/screens/lists/shopping_list_screen.h"
#include "app/screens/pending_screen.h"
#include "app/screens/settings/settings_screen.h"

namespace pelmora {
namespace {

// An entry's own title, or the text key that stands for it.
PendingScreen* entryPage(const char* name, const RevisionPtr& revision) {
  const Value* data = revision ? &revision->data() : nullptr;
  const Value* title = data && data->isMap() ? data->get("title") : nullptr;
  const Value* section = data && data->isMap() ? data->get("section") : nullptr;
  if (section && section->ifString() && *section->ifString() == "diary") {
    return Gtk::make_managed<PendingScreen>(name, std::string(textKey("Protected diary")), true);
  }
  if (!revision) {
    return Gtk::make_managed<PendingScreen>(name, std::string(textKey("New entry")), true);
  }
  if (title && title->ifString() && !title->ifString()->empty()) {
    return Gtk::make_managed<PendingScreen>(name, *title->ifString(), false);
  }
  return Gtk::make_managed<PendingScreen>(name, std::string(textKey("Untitled")), true);
}

}  // namespace

Gtk::Widget* PendingScreenFactory::entryScreen(NotesController& controller, EditorNavigation&,
                                               RevisionPtr revision,
                                               const std::string& initialSection) {
  const std::string section = revision ? sectionOf(revision->data()) : initialSection;
  // The diary opens behind its lock, which comes with the diary screen.
  if (section == "diary") return entryPage("entry-screen", revision);
  EditorScreenOptions options;
  options.controller = &controller;
  options.revision = std::move(revision);
  options.initialSection = initialSection.empty() ? std::string("note") : initialSection;
  return Gtk::make_managed<EditorScreen>(std::move(options));
}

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

Gtk::Widget* PendingScreenFactory::shoppingListScreen(NotesController& controller,
                                                      EditorNavigation& navigation,
                                                      RevisionPtr revision) {
  if (!revision) return entryPage("shopping-list-screen", revision);
  return Gtk::make_managed<ShoppingListScreen>(controller, std::move(revision),
                                               editEntry(controller, navigation),
                                               reviewConflicts(controller, navigation));
}

Gtk::Widget* PendingScreenFactory::recipeScreen(NotesController& controller,
                                                EditorNavigation& navigation,
                                                RevisionPtr revision) {
  if (!revision) return entryPage("recipe-screen", revision);
  return Gtk::make_managed<RecipeScreen>(controller, std::move(revision),
                                         editEntry(controller, navigation),
                                         reviewConflicts(controller, navigation));
}

Gtk::Widget* PendingScreenFactory::conflictsScreen(NotesController& controller, EditorNavigation&) {
  return Gtk::make_managed<ConflictsScreen>(controller);
}

Gtk::Widget* PendingScreenFactory::settingsScreen(NotesController& controller,
                                                  DesktopController* desktop, EditorNavigation&) {
  return Gtk::make_managed<SettingsScreen>(controller, desktop);
}

}  // namespace pelmora
