// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>
#include <vector>

#include "app/config/window_language.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/task.h"

namespace pelmora {

class NotesController;

// The dialog "Add to shopping list": adds `lines` (a recipe's ingredients) to an existing
// shopping list or to a new one, with the shopping-list rule (an item already there is
// reopened, not repeated). Offers the current shopping lists that are not in conflict. While
// it saves, nothing in it works and it cannot be closed; a failure ("Not saved. Please try
// again.") keeps it open. Named "shopping-target-dialog"; the selection "shopping-target-list",
// the fields "shopping-target-title" and "shopping-target-store", the buttons
// "shopping-target-cancel" and "shopping-target-add". `controller` must outlive the dialog.
// Main thread only.
class ShoppingTarget : public Gtk::Dialog {
 public:
  ShoppingTarget(const WindowLanguage& language, NotesController& controller,
                 std::vector<std::string> lines);
  ~ShoppingTarget() override;

  // The keys of the lists offered, in order (after "New shopping list").
  const std::vector<std::string>& offered() const { return _offered; }
  bool saving() const { return _saving; }
  bool failed() const { return _failed; }
  // The chosen list, none for a new one.
  std::optional<std::string> target() const;

  // Runs the dialog until it is cancelled (false) or the lines were saved (true).
  Task<bool> run();

 protected:
  bool on_delete_event(GdkEventAny* event) override;

 private:
  Task<bool> _add();
  void _update();

  WindowLanguage _language;
  NotesController& _controller;
  std::vector<std::string> _lines;
  std::vector<std::string> _offered;
  bool _saving = false;
  bool _failed = false;
  Gtk::ComboBoxText _list;
  Gtk::Label _listLabel;
  Gtk::Label _titleLabel;
  Gtk::Entry _title;
  Gtk::Label _storeLabel;
  Gtk::Entry _store;
  Gtk::Label _note;
  Gtk::Label _failure;
  Gtk::Button* _cancel = nullptr;
  Gtk::Button* _addButton = nullptr;
  LifetimeGuard _lifetime;
};

// Shows "Add to shopping list" over the window of `from` with `lines`; whether the lines were
// saved. `from` may be gone when it completes: the caller, once it has checked that it is still
// there, shows "Ingredients added to the shopping list.".
Task<bool> showRecipeShopping(Gtk::Widget& from, NotesController& controller,
                              std::vector<std::string> lines);

}  // namespace pelmora
