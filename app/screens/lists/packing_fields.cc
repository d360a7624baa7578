// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/packing_fields.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "app/models/entry_helpers.h"
#include "app/models/entry_save.h"
#include "app/models/shopping.h"
#include "app/screens/lists/list_support.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"

namespace pelmora {
namespace {

std::string kindOf(const ValueMap& details) {
  const std::string& kind = textField(details, "packingKind");
  return kind == "base" ? "base" : "trip";
}

std::optional<std::string> baseKeyOf(const ValueMap& details) {
  const Value* base = details.find("packingBase");
  const std::string* key = base ? base->ifString() : nullptr;
  if (!key) return std::nullopt;
  return *key;
}

void fieldLabel(Gtk::Label& label, const std::string& text, Gtk::Widget& field) {
  label.set_text(text);
  label.set_xalign(0);
  label.set_mnemonic_widget(field);
  styleText(label, TextStyle::SmallLabel);
}

}  // namespace

PackingFields::PackingFields(const WindowLanguage& language, NotesController& controller,
                             ValueMap details, ValueList rows, std::optional<std::string> entryKey,
                             bool enabled, std::function<void(ValueMap)> onDetailsChanged,
                             std::function<void(ValueList)> onRowsChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      _language(language),
      _controller(controller),
      _details(std::move(details)),
      _rows(std::move(rows)),
      _entryKey(std::move(entryKey)),
      _enabled(enabled),
      _onDetailsChanged(std::move(onDetailsChanged)),
      _onRowsChanged(std::move(onRowsChanged)) {
  nameControl(*this, "packing-fields");
  _kind.append("trip", language.tr("Trip list"));
  _kind.append("base", language.tr("Base list"));
  _kind.set_hexpand(true);
  nameControl(_kind, "packing-kind", language.tr("List type"));
  fieldLabel(_kindLabel, language.tr("List type"), _kind);
  _kind.signal_changed().connect([this] {
    if (_quiet) return;
    const std::string kind = _kind.get_active_id().raw();
    if (!_enabled || kind.empty() || kind == kindOf(_details)) {
      _render();
      return;
    }
    ValueMap next = _details;
    next.set("packingKind", kind);
    if (kind == "base") next.set("packingBase", nullptr);
    _details = next;
    if (_onDetailsChanged) _onDetailsChanged(std::move(next));
    _render();
  });
  pack_start(_kindLabel, Gtk::PACK_SHRINK);
  pack_start(_kind, Gtk::PACK_SHRINK);

  _base.set_hexpand(true);
  nameControl(_base, "packing-base", language.tr("Base list"));
  fieldLabel(_baseLabel, language.tr("Base list"), _base);
  _base.signal_changed().connect([this] {
    if (_quiet || !_enabled) return;
    const std::string key = _base.get_active_id().raw();
    if (key.empty() || baseKeyOf(_details) == key) return;
    ValueMap next = _details;
    next.set("packingBase", key);
    _details = next;
    if (_onDetailsChanged) _onDetailsChanged(std::move(next));
    _render();
  });
  nameControl(_unavailable, "packing-base-unavailable");
  _unavailable.set_text(language.tr("Base list unavailable."));
  _unavailable.set_xalign(0);
  _unavailable.get_style_context()->add_class("error-text");
  _unavailable.set_no_show_all(true);
  makeIconButton(_addFromBase, "packing-add-from-base", language.tr("Add from base list"),
                 "folder-download-symbolic", language.tr("Add from base list"));
  _addFromBase.set_halign(Gtk::ALIGN_START);
  _addFromBase.signal_clicked().connect([this] {
    RevisionPtr base = chosenBase();
    if (!_enabled || !base) return;
    ValueList next = mergePackingRows(_rows, shoppingItems(base->data().asMap()));
    if (next == _rows) return;
    _rows = next;
    if (_onRowsChanged) _onRowsChanged(std::move(next));
    _renderRows();
  });
  _baseLabel.set_margin_top(4);
  _tripBox.pack_start(_baseLabel, Gtk::PACK_SHRINK);
  _tripBox.pack_start(_base, Gtk::PACK_SHRINK);
  _tripBox.pack_start(_unavailable, Gtk::PACK_SHRINK);
  _tripBox.pack_start(_addFromBase, Gtk::PACK_SHRINK);
  _tripBox.set_no_show_all(true);
  pack_start(_tripBox, Gtk::PACK_SHRINK);

  const std::string addLabel = language.tr("Add an item");
  nameControl(_field, "packing-add", addLabel);
  _field.set_placeholder_text(addLabel);
  _field.set_hexpand(true);
  _field.signal_activate().connect([this] { addPending(); });
  makeIconButton(_add, "packing-add-button", language.tr("Add"), "list-add-symbolic",
                 language.tr("Add"));
  _add.signal_clicked().connect([this] { addPending(); });
  _add.set_valign(Gtk::ALIGN_CENTER);
  _addRow.pack_start(_field, Gtk::PACK_EXPAND_WIDGET);
  _addRow.pack_start(_add, Gtk::PACK_SHRINK);
  _field.show();
  _add.show();
  _addRow.set_no_show_all(true);
  _addRow.set_margin_top(4);
  pack_start(_addRow, Gtk::PACK_SHRINK);

  _showCheckedBox.set_label(language.tr("Show checked items"));
  nameControl(_showCheckedBox, "packing-show-checked", language.tr("Show checked items"));
  _showCheckedBox.set_active(true);
  _showCheckedBox.signal_toggled().connect([this] {
    _showChecked = _showCheckedBox.get_active();
    _renderRows();
  });
  pack_start(_showCheckedBox, Gtk::PACK_SHRINK);
  pack_start(_rowsBox, Gtk::PACK_SHRINK);

  show_all_children();
  _listener = _controller.dataListeners().add([this] { _render(); });
  _render();
}

PackingFields::~PackingFields() {
  _listener.reset();
}

void PackingFields::update(ValueMap details, ValueList rows, bool enabled) {
  _details = std::move(details);
  _rows = std::move(rows);
  _enabled = enabled;
  _render();
}

bool PackingFields::_tripList() const {
  return kindOf(_details) == "trip";
}

void PackingFields::_readBases() {
  _bases.clear();
  const Notebook& notebook = _controller.notebook();
  for (const RevisionPtr& revision : notebook.items()) {
    if (_entryKey && revision->key() == *_entryKey) continue;
    if (!revision->data().isMap()) continue;
    const ValueMap& data = revision->data().asMap();
    if (textField(data, "section") != "packing" || kindOf(data) != "base") continue;
    if (keyInConflict(notebook, revision->key())) continue;
    std::string title = textField(data, "title");
    if (title.empty()) title = _language.tr("Untitled");
    _bases.emplace_back(revision->key(), std::move(title));
  }
}

RevisionPtr PackingFields::chosenBase() const {
  const std::optional<std::string> key = baseKeyOf(_details);
  if (!key) return nullptr;
  for (const auto& [baseKey, title] : _bases) {
    if (baseKey == *key) return _controller.notebook().current(baseKey);
  }
  return nullptr;
}

void PackingFields::_render() {
  _readBases();
  _quiet = true;
  _kind.set_active_id(kindOf(_details));
  _kind.set_sensitive(_enabled);
  const std::optional<std::string> chosen = baseKeyOf(_details);
  std::string comboKey = "base-" + chosen.value_or("") + "-";
  for (const auto& [key, title] : _bases) comboKey += key + "\x1f" + title + ",";
  if (comboKey != _baseComboKey) {
    _baseComboKey = comboKey;
    _base.remove_all();
    for (const auto& [key, title] : _bases) _base.append(key, title);
    if (!chosen || !_base.set_active_id(*chosen)) _base.unset_active();
  }
  _base.set_sensitive(_enabled && !_bases.empty());
  _quiet = false;
  const bool trip = _tripList();
  _tripBox.set_visible(trip);
  if (trip) {
    _baseLabel.show();
    _base.show();
    _addFromBase.show();
  }
  const RevisionPtr base = chosenBase();
  _unavailable.set_visible(trip && chosen && !base);
  _addFromBase.set_sensitive(_enabled && base);
  _addRow.set_visible(_enabled);
  _renderRows();
}

void PackingFields::_renderRows() {
  // The keyboard stays on the control it was on when the rows are made again.
  std::string focused;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    if (Gtk::Widget* focus = window->get_focus(); focus && focus->is_ancestor(_rowsBox)) {
      focused = focus->get_name().raw();
    }
  }
  discardLater(_rowsBox, _rowsBox.get_children(), _lifetime.token());
  const bool trip = _tripList();
  const bool canAddToBase = _enabled && chosenBase() != nullptr;
  Gtk::Widget* refocus = nullptr;
  for (const Value& row : _rows) {
    const bool checked = itemChecked(row);
    if (checked && !_showChecked) continue;
    const std::string id = itemId(row);
    const std::string text = itemText(row);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    nameControl(*box, "packing-row-" + id);
    box->get_style_context()->add_class("list-row");
    auto* check = Gtk::make_managed<Gtk::CheckButton>();
    auto* label = Gtk::make_managed<Gtk::Label>();
    setContentText(*label, text);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    styleText(*label, TextStyle::Body, checked ? TextMark::StruckThrough : TextMark::None);
    check->add(*label);
    check->set_active(checked);
    check->set_sensitive(_enabled);
    check->set_hexpand(true);
    nameControl(*check, "packing-check-" + id, text);
    check->signal_toggled().connect([this, id, check] {
      ValueList next = _rows;
      for (Value& item : next) {
        if (item.isMap() && itemId(item) == id) item.asMap().set("checked", check->get_active());
      }
      _rows = next;
      if (_onRowsChanged) _onRowsChanged(std::move(next));
      _renderRows();
    });
    box->pack_start(*check, Gtk::PACK_EXPAND_WIDGET);
    if (trip) {
      auto* toBase = Gtk::make_managed<Gtk::Button>();
      makeIconButton(*toBase, "packing-to-base-" + id, _language.tr("Add to base list"),
                     "list-add-symbolic");
      toBase->set_sensitive(canAddToBase);
      toBase->signal_clicked().connect([this, row] { detach(_addToBase(row)); });
      box->pack_start(*toBase, Gtk::PACK_SHRINK);
    }
    auto* remove = Gtk::make_managed<Gtk::Button>();
    makeIconButton(*remove, "packing-remove-" + id, _language.tr("Remove"),
                   "window-close-symbolic");
    remove->set_sensitive(_enabled);
    remove->signal_clicked().connect([this, id] {
      if (!_enabled) return;
      ValueList next;
      for (const Value& item : _rows) {
        if (itemId(item) != id) next.push_back(item);
      }
      _rows = next;
      if (_onRowsChanged) _onRowsChanged(std::move(next));
      _renderRows();
    });
    box->pack_start(*remove, Gtk::PACK_SHRINK);
    box->show_all();
    _rowsBox.pack_start(*box, Gtk::PACK_SHRINK);
    if (!focused.empty()) {
      for (Gtk::Widget* control : box->get_children()) {
        if (control->get_name() == focused) refocus = control;
      }
    }
  }
  if (refocus && refocus->is_sensitive()) refocus->grab_focus();
}

bool PackingFields::addPending() {
  const std::string text = _field.get_text().raw();
  if (!_enabled || shoppingName(text).empty()) return false;
  ValueList next = addShoppingItem(_rows, text);
  _field.set_text("");
  _rows = next;
  if (_onRowsChanged) _onRowsChanged(std::move(next));
  _renderRows();
  return true;
}

Task<void> PackingFields::_addToBase(Value row) {
  RevisionPtr base = chosenBase();
  if (!_enabled || !base) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  std::string key = base->key();
  std::string revision = base->id();
  ValueList rows{std::move(row)};
  const bool added =
      co_await _controller.addToPackingBase(std::move(key), std::move(revision), std::move(rows));
  if (!alive) co_return;
  showMessage(*this, added ? _language.tr("Added to base list.")
                           : _language.tr("Not saved. Your draft stays open."));
}

}  // namespace pelmora
