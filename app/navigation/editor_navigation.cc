// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/navigation/editor_navigation.h"

#include <algorithm>

#include "app/models/sections.h"
#include "app/navigation/leavable_screen.h"
#include "app/navigation/screen_stack.h"
#include "app/services/notes_controller.h"

namespace pelmora {
namespace {

std::string sectionOf(const RevisionPtr& revision) {
  if (!revision) return {};
  const Value* section = revision->data().get("section");
  const std::string* text = section ? section->ifString() : nullptr;
  return text ? *text : std::string();
}

}  // namespace

EditorNavigation::EditorNavigation(std::shared_ptr<EditorScreenFactory> factory)
    : _factory(std::move(factory)) {}

EditorNavigation::~EditorNavigation() = default;

void EditorNavigation::attach(ScreenStack& stack) {
  _stack = &stack;
  _stackObserver = stack.observeRemoved([this](const Gtk::Widget* screen) {
    if (screen == _route) _forget();
    if (screen == _page) _page = nullptr;
  });
}

void EditorNavigation::detach() {
  _stackObserver.reset();
  _stack = nullptr;
  _page = nullptr;
  _forget();
}

void EditorNavigation::openConflicts(NotesController& controller) {
  if (_opening || !_stack || !_factory || _pageOnTop(PageKind::Conflicts)) return;
  _pushPage(_factory->conflictsScreen(controller, *this), PageKind::Conflicts);
}

void EditorNavigation::openSettings(NotesController& controller, DesktopController* desktop) {
  if (_opening || !_stack || !_factory || _pageOnTop(PageKind::Settings)) return;
  _pushPage(_factory->settingsScreen(controller, desktop, *this), PageKind::Settings);
}

// Only the same screen on top stops another: the edge bar opens the conflicts screen above the
// settings too.
bool EditorNavigation::_pageOnTop(PageKind kind) const {
  return _page && _pageKind == kind && _stack->top() == _page;
}

void EditorNavigation::_pushPage(Gtk::Widget* screen, PageKind kind) {
  if (!screen) return;
  _stack->push(*screen);
  _page = screen;
  _pageKind = kind;
}

Task<void> EditorNavigation::open(NotesController& controller, RevisionPtr revision,
                                  bool editDetails, std::string initialSection) {
  if (_opening || !_stack || !_factory || !controller.ready() || controller.busy()) co_return;
  _opening = true;
  const LifetimeGuard::Token alive = _lifetime.token();
  try {
    co_await _open(controller, std::move(revision), editDetails, std::move(initialSection));
  } catch (...) {
    if (alive) _opening = false;
    throw;
  }
  if (alive) _opening = false;
}

Task<void> EditorNavigation::_open(NotesController& controller, RevisionPtr revision,
                                   bool editDetails, std::string initialSection) {
  if (_route && _stack->top() != _route) co_return;

  if (!revision && sectionCategory(initialSection) == "journal") {
    revision = controller.diaryRevision();
  }
  const std::optional<std::string> key =
      revision ? std::optional<std::string>(revision->key()) : std::nullopt;

  if (_route && _openKey == key && (!editDetails || _routeKind == ScreenKind::Entry)) co_return;

  if (_route) {
    const LifetimeGuard::Token alive = _lifetime.token();
    if (auto* leavable = dynamic_cast<LeavableScreen*>(_route)) {
      const bool mayLeave = co_await leavable->prepareToLeave();
      if (!alive || !mayLeave) co_return;
    }
    // The screen may have closed itself while it saved.
    if (_route && _stack) _stack->remove(*_route);
    _forget();
    if (!_stack) co_return;
  }

  if (editDetails && revision) {
    if (RevisionPtr current = controller.notebook().current(revision->key())) revision = current;
  }
  if (!revision && !controller.sectionVisible(initialSection)) {
    const std::vector<std::string> visible = controller.visibleSections();
    if (!visible.empty()) initialSection = visible.front();
  }

  const std::string section = sectionOf(revision);
  Gtk::Widget* screen = nullptr;
  ScreenKind kind = ScreenKind::Entry;
  if (revision && section == "recipe" && !editDetails) {
    kind = ScreenKind::Recipe;
    screen = _factory->recipeScreen(controller, *this, revision);
  } else if (revision && section == "shopping" && !editDetails) {
    kind = ScreenKind::ShoppingList;
    screen = _factory->shoppingListScreen(controller, *this, revision);
  } else {
    screen = _factory->entryScreen(controller, *this, revision, initialSection);
  }
  if (!screen) co_return;
  _stack->push(*screen);
  _route = screen;
  _routeKind = kind;
  _openKey = key;
}

void EditorNavigation::_forget() {
  _route = nullptr;
  _routeKind.reset();
  _openKey.reset();
}

}  // namespace pelmora
