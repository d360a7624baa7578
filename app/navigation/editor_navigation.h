// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/desktop/desktop_controller.h"
#include "app/models/revision.h"
#include "app/navigation/editor_screen_factory.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

class NotesController;
class ScreenStack;

// The one way to open an entry in its screen: the recipe and shopping list screens for those
// sections, the entry screen (editor or diary lock) for everything else and for editing details.
// It keeps at most one editor screen open: opening another entry first asks the open screen to
// prepare to leave and closes it. Calls while one is still opening, while detached from a stack,
// while the controller is not ready or busy, or while something covers the open editor, do
// nothing. The factory and the attached stack must outlive this object, or detach first.
// Main thread only.
class EditorNavigation {
 public:
  enum class ScreenKind { Entry, ShoppingList, Recipe };

  explicit EditorNavigation(std::shared_ptr<EditorScreenFactory> factory);
  ~EditorNavigation();
  EditorNavigation(const EditorNavigation&) = delete;
  EditorNavigation& operator=(const EditorNavigation&) = delete;

  // The stack editors are pushed onto; removing the open editor from it forgets the route.
  void attach(ScreenStack& stack);
  void detach();

  // Opens `revision` (null: a new entry in `initialSection`). With `editDetails` the entry
  // screen is used for every section, with the entry's current revision.
  Task<void> open(NotesController& controller, RevisionPtr revision, bool editDetails,
                  std::string initialSection);

  // Shows the conflicts screen, or the settings screen with both controllers (`desktop` may be
  // null), above whatever is on top. Does nothing while detached, while an entry is opening, or
  // when that same screen is already on top, so that a double click opens it once.
  void openConflicts(NotesController& controller);
  void openSettings(NotesController& controller, DesktopController* desktop);
  // The conflicts or settings screen shown last, while it is on the stack.
  const Gtk::Widget* page() const { return _page; }

  // The open editor screen, its kind and entry key (none for a new entry).
  const Gtk::Widget* route() const { return _route; }
  std::optional<ScreenKind> routeKind() const { return _routeKind; }
  const std::optional<std::string>& openKey() const { return _openKey; }
  bool opening() const { return _opening; }

 private:
  Task<void> _open(NotesController& controller, RevisionPtr revision, bool editDetails,
                   std::string initialSection);
  void _forget();
  enum class PageKind { Conflicts, Settings };
  bool _pageOnTop(PageKind kind) const;
  void _pushPage(Gtk::Widget* screen, PageKind kind);

  std::shared_ptr<EditorScreenFactory> _factory;
  ScreenStack* _stack = nullptr;
  Subscription _stackObserver;
  Gtk::Widget* _route = nullptr;
  Gtk::Widget* _page = nullptr;
  PageKind _pageKind = PageKind::Conflicts;
  std::optional<ScreenKind> _routeKind;
  std::optional<std::string> _openKey;
  bool _opening = false;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
