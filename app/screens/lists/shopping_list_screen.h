// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/models/revision.h"
#include "app/screens/lists/entry_page.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

class Notebook;
class NotesController;
class ShoppingItemsEditor;
class SyncButton;
class SyncStatus;

// The shopping companion that opens for an existing shopping list: tick items off while
// shopping, every change saved at once. It follows the controller: the list's current revision
// is shown (the opened one when the entry is gone), read-only while the entry is in conflict
// ("Review conflicts", "Review") or no longer a shopping list. Text typed but not added is a
// draft: leaving asks "Switch entry?" first. `onEdit` opens the full entry editor for the
// current revision, `onReview` the conflicts screen. The content is built once the page is in
// a window root (its language and clock). `controller` must outlive the screen. Main thread
// only.
class ShoppingListScreen : public EntryPage {
 public:
  ShoppingListScreen(NotesController& controller, RevisionPtr revision,
                     std::function<void(RevisionPtr)> onEdit, std::function<void()> onReview);
  ~ShoppingListScreen() override;

  Task<bool> prepareToLeave() override;

  // The items editor, once the content is built.
  ShoppingItemsEditor* itemsEditor() { return _editor.get(); }
  bool saving() const { return _saving; }
  bool hasDraft() const { return _hasDraft; }

 private:
  void _build() override;
  void _rebuild();
  Task<bool> _change(RevisionPtr revision, ValueList items);
  std::vector<std::string> _suggestions();

  const Notebook* _suggestionsOf = nullptr;
  std::size_t _suggestionsCount = 0;
  std::vector<std::string> _suggestionList;
  bool _hasDraft = false;
  bool _saving = false;
  bool _leaving = false;

  std::unique_ptr<SyncStatus> _status;
  Gtk::Box _conflict{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label _conflictText;
  Gtk::Button _review;
  Gtk::Label _unavailable;
  Gtk::Box _storeRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image _storeIcon;
  Gtk::Label _store;
  std::unique_ptr<ShoppingItemsEditor> _editor;
  Gtk::Label _footer;
  Subscription _listener;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
