// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/navigation/editor_screen_factory.h"

namespace pelmora {

// The screens EditorNavigation opens in the application: the entry screen (DiaryScreen, which
// hosts the editor and the diary lock) for every entry but an existing shopping list or recipe,
// those two screens, and the conflicts and settings screens. Stateless; main thread only.
class AppScreenFactory : public EditorScreenFactory {
 public:
  Gtk::Widget* entryScreen(NotesController& controller, EditorNavigation& navigation,
                           RevisionPtr revision, const std::string& initialSection) override;
  Gtk::Widget* shoppingListScreen(NotesController& controller, EditorNavigation& navigation,
                                  RevisionPtr revision) override;
  Gtk::Widget* recipeScreen(NotesController& controller, EditorNavigation& navigation,
                            RevisionPtr revision) override;
  // The real conflicts screen, ConflictsScreen, rather than a pending one.
  Gtk::Widget* conflictsScreen(NotesController& controller, EditorNavigation& navigation) override;
  Gtk::Widget* settingsScreen(NotesController& controller, DesktopController* desktop,
                              EditorNavigation& navigation) override;
};

}  // namespace pelmora
