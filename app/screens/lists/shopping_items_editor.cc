// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/shopping_items_editor.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <unordered_set>

#include "app/models/shopping.h"
#include "app/screens/lists/article_picker.h"
#include "app/screens/lists/list_support.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"

namespace pelmora {

// One item's row, kept while the item is shown so that ticking one item of a long list touches
// only that row.
struct ShoppingItemsEditor::Row {
  Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::CheckButton check;
  Gtk::Label text;
  Gtk::Button undo;
  Gtk::Button remove;
  std::string shownText;
  bool shownChecked = false;
  bool initialised = false;
  sigc::connection toggled;
};

ShoppingItemsEditor::ShoppingItemsEditor(const WindowLanguage& language, Clock& clock,
                                         ValueList items, std::vector<std::string> suggestions,
                                         bool enabled, ChangeHandler onChanged,
                                         std::function<void(bool)> onDraftChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      _language(language),
      _clock(clock),
      _items(std::move(items)),
      _suggestions(std::move(suggestions)),
      _enabled(enabled),
      _onChanged(std::move(onChanged)),
      _onDraftChanged(std::move(onDraftChanged)) {
  nameControl(*this, "shopping-items");
  const std::string addLabel = language.tr("Add an item");
  nameControl(_field, "shopping-add", addLabel);
  _field.set_placeholder_text(language.tr("e.g. tomatoes"));
  _field.set_tooltip_text(addLabel);
  _field.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  _field.set_activates_default(false);
  _field.set_hexpand(true);
  _field.signal_changed().connect([this] { _onFieldChanged(); });
  _field.signal_activate().connect([this] { detach(_addFromField()); });
  // A click into the field opens the items used before, with what is typed as the search.
  _field.signal_button_release_event().connect(
      [this](GdkEventButton* event) {
        if (event->button == 1) detach(_choose());
        return false;
      },
      false);
  makeIconButton(_add, "shopping-add-button", language.tr("Add"), "list-add-symbolic",
                 language.tr("Add"));
  _add.signal_clicked().connect([this] { detach(_addFromField()); });
  _add.set_valign(Gtk::ALIGN_CENTER);
  _addRow.pack_start(_field, Gtk::PACK_EXPAND_WIDGET);
  _addRow.pack_start(_add, Gtk::PACK_SHRINK);
  pack_start(_addRow, Gtk::PACK_SHRINK);

  makeIconButton(_previous, "shopping-previous", language.tr("Previous items"),
                 "document-open-recent-symbolic", language.tr("Previous items"));
  _previous.get_style_context()->add_class("flat");
  _previous.set_halign(Gtk::ALIGN_START);
  _previous.signal_clicked().connect([this] { detach(_choose()); });
  pack_start(_previous, Gtk::PACK_SHRINK);

  nameControl(_count, "shopping-count");
  _count.set_xalign(0);
  styleText(_count, TextStyle::Small);
  _count.get_style_context()->add_class("dim-label");
  pack_start(_count, Gtk::PACK_SHRINK);

  nameControl(_empty, "shopping-empty");
  _empty.set_text(language.tr("What do you need on your next shopping trip?"));
  _empty.set_xalign(0);
  _empty.set_line_wrap(true);
  _empty.get_style_context()->add_class("dim-label");
  _empty.set_no_show_all(true);
  pack_start(_empty, Gtk::PACK_SHRINK);
  _rows.get_style_context()->add_class("card");
  pack_start(_rows, Gtk::PACK_SHRINK);
  show_all_children();
  _render();
}

ShoppingItemsEditor::~ShoppingItemsEditor() {
  _recentlyChecked.clear();
}

void ShoppingItemsEditor::update(ValueList items, std::vector<std::string> suggestions,
                                 bool enabled) {
  _items = std::move(items);
  _suggestions = std::move(suggestions);
  _enabled = enabled;
  _render();
}

void ShoppingItemsEditor::setSuggestionSource(std::function<std::vector<std::string>()> source) {
  _suggestionSource = std::move(source);
}

bool ShoppingItemsEditor::hasDraft() const {
  return !shoppingName(_field.get_text().raw()).empty();
}

void ShoppingItemsEditor::_onFieldChanged() {
  _updateControls();
  const bool draft = hasDraft();
  _lastDraft = draft;
  if (_onDraftChanged) _onDraftChanged(draft);
}

std::vector<std::string> ShoppingItemsEditor::visibleIds() const {
  std::vector<std::string> out;
  for (const Row* row : _shownOrder) out.push_back(row->box.get_name().substr(13));
  return out;
}

void ShoppingItemsEditor::_updateControls() {
  const bool usable = _enabled && !_busy;
  _add.set_sensitive(usable && hasDraft());
  _previous.set_sensitive(usable);
  // While a change of the editor's own is stored, the rows ignore input but keep their look:
  // greying out and restoring every row of a long list on each tick costs more than a frame,
  // and the host's "not enabled" during that save is the same save.
  const bool rowsUsable = _busy ? _rowsSensitive : _enabled;
  if (rowsUsable != _rowsSensitive) {
    _rowsSensitive = rowsUsable;
    _field.set_sensitive(rowsUsable);
    for (auto& [id, row] : _rowWidgets) _setRowSensitive(*row, rowsUsable);
  }
}

void ShoppingItemsEditor::_setRowSensitive(Row& row, bool sensitive) {
  row.check.set_sensitive(sensitive);
  row.undo.set_sensitive(sensitive);
  row.remove.set_sensitive(sensitive);
}

ShoppingItemsEditor::Row& ShoppingItemsEditor::_row(const std::string& id) {
  std::unique_ptr<Row>& slot = _rowWidgets[id];
  if (slot) return *slot;
  slot = std::make_unique<Row>();
  Row& row = *slot;
  nameControl(row.box, "shopping-row-" + id);
  row.box.get_style_context()->add_class("list-row");
  row.text.set_xalign(0);
  row.text.set_line_wrap(true);
  row.text.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  row.check.add(row.text);
  row.check.set_hexpand(true);
  row.toggled = row.check.signal_toggled().connect([this, id] {
    Row& changed = *_rowWidgets.at(id);
    const bool wanted = changed.check.get_active();
    // The box shows the stored state until the change is stored.
    changed.toggled.block();
    changed.check.set_active(changed.shownChecked);
    changed.toggled.unblock();
    detach(_check(id, wanted));
  });
  makeIconButton(row.undo, "shopping-undo-" + id, _language.tr("Undo"), "edit-undo-symbolic");
  row.undo.signal_clicked().connect([this, id] { detach(_check(id, false)); });
  makeIconButton(row.remove, "shopping-remove-" + id, _language.tr("Remove item"),
                 "window-close-symbolic");
  row.remove.signal_clicked().connect([this, id] { detach(_remove(id)); });
  // Only one of the two shows, whatever shows the screen around it.
  row.undo.set_no_show_all(true);
  row.remove.set_no_show_all(true);
  row.box.pack_start(row.check, Gtk::PACK_EXPAND_WIDGET);
  row.box.pack_start(row.undo, Gtk::PACK_SHRINK);
  row.box.pack_start(row.remove, Gtk::PACK_SHRINK);
  row.box.show_all();
  _setRowSensitive(row, _rowsSensitive);
  return row;
}

void ShoppingItemsEditor::_render() {
  std::size_t checked = 0;
  std::vector<Row*> shown;
  std::unordered_set<std::string> shownIds;
  for (const Value& item : _items) {
    const bool isChecked = itemChecked(item);
    if (isChecked) ++checked;
    const std::string id = itemId(item);
    if (id.empty()) continue;
    if (isChecked && !_recentlyChecked.contains(id)) continue;
    Row& row = _row(id);
    const std::string text = itemText(item);
    if (!row.initialised || row.shownText != text || row.shownChecked != isChecked) {
      row.shownText = text;
      row.shownChecked = isChecked;
      row.initialised = true;
      setContentText(row.text, text);
      styleText(row.text, TextStyle::Body, isChecked ? TextMark::StruckThrough : TextMark::None);
      nameControl(row.check, "shopping-check-" + id, text);
      row.toggled.block();
      row.check.set_active(isChecked);
      row.toggled.unblock();
      row.check.queue_draw();
      row.undo.set_visible(isChecked);
      row.remove.set_visible(!isChecked);
    }
    shown.push_back(&row);
    shownIds.insert(id);
  }
  // Rows of items no longer shown go; the others keep their widgets and their place.
  // A row may go from inside its own handler (its "Remove item"): it is hidden now and ends on
  // the next turn of the loop.
  bool discarded = false;
  for (auto it = _rowWidgets.begin(); it != _rowWidgets.end();) {
    if (!shownIds.contains(it->first)) {
      it->second->box.hide();
      _discarded.push_back(std::move(it->second));
      it = _rowWidgets.erase(it);
      discarded = true;
    } else {
      ++it;
    }
  }
  if (discarded) {
    Glib::signal_idle().connect_once([this, alive = _lifetime.token()] {
      if (alive) _discarded.clear();
    });
  }
  if (shown != _shownOrder) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (!shown[i]->box.get_parent()) _rows.pack_start(shown[i]->box, Gtk::PACK_SHRINK);
      if (i >= _shownOrder.size() || _shownOrder[i] != shown[i]) {
        _rows.reorder_child(shown[i]->box, static_cast<int>(i));
      }
    }
    _shownOrder = std::move(shown);
  }
  // The form follows the total ("1 of 3 checked" in languages that inflect it).
  _count.set_text(_language.trn(
      "{checked} of {total} checked", "{checked} of {total} checked", _items.size(),
      {{"checked", std::to_string(checked)}, {"total", std::to_string(_items.size())}}));
  _empty.set_visible(_shownOrder.empty());
  _rows.set_visible(!_shownOrder.empty());
  _updateControls();
}

Task<bool> ShoppingItemsEditor::_change(ValueList list) {
  if (_busy || !_enabled || !_onChanged) co_return false;
  const LifetimeGuard::Token alive = _lifetime.token();
  // Where the keyboard was, so that it comes back once the rows are usable again.
  Gtk::Widget* focused = nullptr;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) focused = window->get_focus();
  std::string focusedName = focused && focused->is_ancestor(*this) ? focused->get_name().raw() : "";
  _busy = true;
  _updateControls();
  bool stored = false;
  try {
    ValueList handed = list;
    stored = co_await _onChanged(std::move(handed));
  } catch (...) {
    if (alive) {
      _busy = false;
      _updateControls();
    }
    throw;
  }
  if (!alive) co_return stored;
  if (stored) {
    _items = std::move(list);
    _render();
  }
  co_await afterFrame();
  if (!alive) co_return stored;
  _busy = false;
  _updateControls();
  if (!focusedName.empty()) {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    Gtk::Widget* now = window ? window->get_focus() : nullptr;
    if (!now || !now->is_sensitive() || !now->get_mapped()) {
      Gtk::Widget* back = nullptr;
      for (Row* row : _shownOrder) {
        for (Gtk::Widget* candidate :
             std::initializer_list<Gtk::Widget*>{&row->check, &row->undo, &row->remove}) {
          if (candidate->get_name() == focusedName) back = candidate;
        }
      }
      if (focusedName == _field.get_name()) back = &_field;
      if (back && back->get_mapped() && back->is_sensitive()) back->grab_focus();
    }
  }
  co_return stored;
}

Task<void> ShoppingItemsEditor::_check(std::string id, bool checked) {
  const LifetimeGuard::Token alive = _lifetime.token();
  if (_busy || !_enabled) co_return;
  if (checked) {
    std::unique_ptr<Timer> timer = _clock.startTimer(recentlyCheckedFor, [this, id] {
      // Erasing the timer destroys this callback: copy what is needed first.
      ShoppingItemsEditor* self = this;
      const std::string key = id;
      self->_recentlyChecked.erase(key);
      self->_render();
    });
    _recentlyChecked[id] = std::move(timer);
  }
  ValueList list = _items;
  for (Value& item : list) {
    if (item.isMap() && itemId(item) == id) item.asMap().set("checked", checked);
  }
  const bool stored = co_await _change(std::move(list));
  if (!alive) co_return;
  if (!stored || !checked) {
    _recentlyChecked.erase(id);
    _render();
  }
}

Task<void> ShoppingItemsEditor::_remove(std::string id) {
  ValueList list;
  for (const Value& item : _items) {
    if (itemId(item) != id) list.push_back(item);
  }
  co_await _change(std::move(list));
}

Task<void> ShoppingItemsEditor::_addFromField() {
  co_await addPending();
}

Task<bool> ShoppingItemsEditor::addPending() {
  std::string text = _field.get_text().raw();
  co_return co_await addPending(std::move(text));
}

Task<bool> ShoppingItemsEditor::addPending(std::string text) {
  if (shoppingName(text).empty()) co_return true;
  const LifetimeGuard::Token alive = _lifetime.token();
  ValueList list = addShoppingItem(_items, text);
  const bool stored = co_await _change(std::move(list));
  if (!alive) co_return stored;
  if (stored && _field.get_text().raw() == text) _field.set_text("");
  co_return stored;
}

Task<void> ShoppingItemsEditor::_choose() {
  if (_picking || !_enabled || _busy) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  _picking = true;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  std::vector<std::string> suggestions = _suggestionSource ? _suggestionSource() : _suggestions;
  ValueList items = _items;
  std::string search = _field.get_text().raw();
  std::optional<std::string> chosen =
      co_await chooseArticle(*this, std::move(suggestions), std::move(items), std::move(search));
  if (!alive) co_return;
  _picking = false;
  if (chosen) {
    std::string text = std::move(*chosen);
    co_await addPending(std::move(text));
  }
}

}  // namespace pelmora
