// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/window_language.h"
#include "toolkit/clock.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// The item list of a shopping list: an add field, "Previous items" (the picker of items used
// before), a counter, and one row per item with a check box and "Undo" or "Remove item".
//
// The editor never changes the list by itself: every change goes to `onChanged`, and only when
// that answers true does the editor show the new list. The host hands later lists (after a
// rebuild from stored data) in through update(). One change runs at a time (`busy`); further
// attempts are ignored meanwhile. A checked item stays visible with "Undo" for
// `recentlyCheckedFor` on `clock`, then its row goes while the counter still counts it.
// `onDraftChanged` is told after every edit of the add field whether it holds non-blank text.
// Controls: "shopping-add" (field), "shopping-add-button", "shopping-previous",
// "shopping-count", "shopping-empty", and per item "shopping-row-" + id with
// "shopping-check-", "shopping-undo-" and "shopping-remove-" + id. `clock` must outlive the
// editor. Main thread only.
class ShoppingItemsEditor : public Gtk::Box {
 public:
  static constexpr std::chrono::seconds recentlyCheckedFor{5};
  using ChangeHandler = std::function<Task<bool>(ValueList items)>;

  ShoppingItemsEditor(const WindowLanguage& language, Clock& clock, ValueList items,
                      std::vector<std::string> suggestions, bool enabled, ChangeHandler onChanged,
                      std::function<void(bool hasDraft)> onDraftChanged);
  ~ShoppingItemsEditor() override;

  // The host's current items, suggestions and whether editing is allowed.
  void update(ValueList items, std::vector<std::string> suggestions, bool enabled);

  // Adds the add field's text (or `text`) through onChanged; a blank text is a success that
  // changes nothing. Clears the field when it still holds the text that was added.
  Task<bool> addPending();
  Task<bool> addPending(std::string text);
  // Where the picker takes its suggestions from when it opens, in place of the list handed in:
  // for a host whose suggestions cost more to compute than a keystroke may take.
  void setSuggestionSource(std::function<std::vector<std::string>()> source);
  // The add field holds non-blank text.
  bool hasDraft() const;

  const ValueList& items() const { return _items; }
  bool busy() const { return _busy; }
  bool picking() const { return _picking; }
  bool enabled() const { return _enabled; }
  // The ids of the rows shown, in order.
  std::vector<std::string> visibleIds() const;
  Gtk::Entry& addField() { return _field; }

 private:
  struct Row;
  Task<bool> _change(ValueList list);
  Task<void> _check(std::string id, bool checked);
  Task<void> _remove(std::string id);
  Task<void> _choose();
  Task<void> _addFromField();
  void _render();
  Row& _row(const std::string& id);
  void _updateControls();
  void _setRowSensitive(Row& row, bool sensitive);
  void _onFieldChanged();

  WindowLanguage _language;
  Clock& _clock;
  ValueList _items;
  std::vector<std::string> _suggestions;
  bool _enabled;
  ChangeHandler _onChanged;
  std::function<void(bool)> _onDraftChanged;
  bool _busy = false;
  bool _picking = false;
  bool _lastDraft = false;
  bool _rowsSensitive = true;
  std::function<std::vector<std::string>()> _suggestionSource;
  std::map<std::string, std::unique_ptr<Timer>> _recentlyChecked;

  Gtk::Box _addRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry _field;
  Gtk::Button _add;
  Gtk::Button _previous;
  Gtk::Label _count;
  Gtk::Label _empty;
  Gtk::Box _rows{Gtk::ORIENTATION_VERTICAL, 2};
  std::map<std::string, std::unique_ptr<Row>> _rowWidgets;
  std::vector<Row*> _shownOrder;
  std::vector<std::unique_ptr<Row>> _discarded;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
