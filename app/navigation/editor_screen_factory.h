// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/widget.h>

#include <string>

#include "app/desktop/desktop_controller.h"
#include "app/models/revision.h"

namespace pelmora {

class EditorNavigation;
class NotesController;

// Builds the screens that EditorNavigation opens: the editors and the conflicts and settings
// screens. Each call returns a new widget made with
// Gtk::make_managed, which the caller puts on a screen stack; a screen that may hold unsaved
// work also implements LeavableScreen. `navigation` outlives the screens (they use it to reopen
// an entry with its details). Main thread only.
class EditorScreenFactory {
 public:
  virtual ~EditorScreenFactory() = default;
  // The entry screen for `revision` (null for a new entry), starting in `initialSection`.
  virtual Gtk::Widget* entryScreen(NotesController& controller, EditorNavigation& navigation,
                                   RevisionPtr revision, const std::string& initialSection) = 0;
  virtual Gtk::Widget* shoppingListScreen(NotesController& controller, EditorNavigation& navigation,
                                          RevisionPtr revision) = 0;
  virtual Gtk::Widget* recipeScreen(NotesController& controller, EditorNavigation& navigation,
                                    RevisionPtr revision) = 0;
  virtual Gtk::Widget* conflictsScreen(NotesController& controller,
                                       EditorNavigation& navigation) = 0;
  // `desktop` is null where the window has no desktop controller.
  virtual Gtk::Widget* settingsScreen(NotesController& controller, DesktopController* desktop,
                                      EditorNavigation& navigation) = 0;
};

}  // namespace pelmora
