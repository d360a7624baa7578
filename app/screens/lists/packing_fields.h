// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/config/window_language.h"
#include "app/models/revision.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

class NotesController;

// The packing-list part of a "packing" entry in the entry editor: "List type" (trip or base
// list), for a trip list the base list it draws from with "Add from base list", an add field,
// "Show checked items" and the rows with check boxes, "Add to base list" (trip lists) and
// "Remove".
//
// It edits copies: every change goes to `onDetailsChanged` (a copy of `details` with
// "packingKind" or "packingBase" replaced) or `onRowsChanged` (the whole new row list), and the
// fields show it at once; the host hands later values in through update(). The one change that
// is stored at once is "Add to base list", through the controller's addToPackingBase, followed
// by "Added to base list." or "Not saved. Your draft stays open.". The base lists offered are
// the current, conflict-free base lists other than `entryKey`, followed as the controller
// changes. Controls: "packing-kind", "packing-base", "packing-base-unavailable",
// "packing-add-from-base", "packing-add", "packing-add-button", "packing-show-checked", and per
// row "packing-row-" + id with "packing-check-", "packing-to-base-" and "packing-remove-" + id.
// `controller` must outlive the fields. Main thread only.
class PackingFields : public Gtk::Box {
 public:
  PackingFields(const WindowLanguage& language, NotesController& controller, ValueMap details,
                ValueList rows, std::optional<std::string> entryKey, bool enabled,
                std::function<void(ValueMap details)> onDetailsChanged,
                std::function<void(ValueList rows)> onRowsChanged);
  ~PackingFields() override;

  void update(ValueMap details, ValueList rows, bool enabled);
  // Adds the add field's text as a row (when it is not blank and editing is enabled) and clears
  // the field; whether a row list was handed on.
  bool addPending();

  // The base lists offered, as (key, title), in notebook order.
  const std::vector<std::pair<std::string, std::string>>& baseLists() const { return _bases; }
  // The chosen base list's current revision, or null.
  RevisionPtr chosenBase() const;
  const ValueMap& details() const { return _details; }
  const ValueList& rows() const { return _rows; }
  bool showChecked() const { return _showChecked; }

 private:
  void _readBases();
  void _render();
  void _renderRows();
  bool _tripList() const;
  Task<void> _addToBase(Value row);

  WindowLanguage _language;
  NotesController& _controller;
  ValueMap _details;
  ValueList _rows;
  std::optional<std::string> _entryKey;
  bool _enabled;
  std::function<void(ValueMap)> _onDetailsChanged;
  std::function<void(ValueList)> _onRowsChanged;
  bool _showChecked = true;
  bool _quiet = false;
  std::vector<std::pair<std::string, std::string>> _bases;
  std::string _baseComboKey;

  Gtk::Label _kindLabel;
  Gtk::ComboBoxText _kind;
  Gtk::Box _tripBox{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label _baseLabel;
  Gtk::ComboBoxText _base;
  Gtk::Label _unavailable;
  Gtk::Button _addFromBase;
  Gtk::Box _addRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry _field;
  Gtk::Button _add;
  Gtk::CheckButton _showCheckedBox;
  Gtk::Box _rowsBox{Gtk::ORIENTATION_VERTICAL, 2};
  Subscription _listener;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
