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
#include "app/navigation/leavable_screen.h"
#include "app/widgets/kit/page.h"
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
class ShoppingListScreen : public Page, public LeavableScreen {
 public:
  ShoppingListScreen(NotesController& controller, RevisionPtr revision,
                     std::function<void(RevisionPtr)> onEdit, std::function<void()> onReview);
  ~ShoppingListScreen() override;

  Task<bool> prepareToLeave() override;

  // The items editor, once the content is built.
  ShoppingItemsEditor* itemsEditor() { return _editor.get(); }
  bool saving() const { return _saving; }
  bool hasDraft() const { return _hasDraft; }

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  struct View {
    RevisionPtr current;
    ValueMap data;
    bool inConflict = false;
    bool editable = false;
  };
  View _view() const;
  void _build();
  void _rebuild();
  Task<bool> _change(RevisionPtr revision, ValueList items);
  std::vector<std::string> _suggestions();

  NotesController& _controller;
  RevisionPtr _opened;
  std::function<void(RevisionPtr)> _onEdit;
  std::function<void()> _onReview;
  const Notebook* _suggestionsOf = nullptr;
  std::size_t _suggestionsCount = 0;
  std::vector<std::string> _suggestionList;
  bool _built = false;
  bool _hasDraft = false;
  bool _saving = false;
  bool _leaving = false;

  Gtk::Button _edit;
  std::unique_ptr<SyncButton> _sync;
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
