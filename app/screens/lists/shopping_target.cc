// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/shopping_target.h"

#include "app/models/entry_helpers.h"
#include "app/models/entry_save.h"
#include "app/models/shopping.h"
#include "app/models/text_utils.h"
#include "app/screens/lists/list_support.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/dialog_response.h"

namespace pelmora {
namespace {

constexpr int kAdd = 1;

std::vector<std::string> textList(const ValueMap& data, std::string_view key) {
  std::vector<std::string> out;
  if (const Value* list = data.find(key); list && list->ifList()) {
    for (const Value& value : *list->ifList()) {
      if (const std::string* text = value.ifString()) out.push_back(*text);
    }
  }
  return out;
}

void fieldLabel(Gtk::Label& label, const std::string& text, Gtk::Widget& field) {
  label.set_text(text);
  label.set_xalign(0);
  label.set_mnemonic_widget(field);
  styleText(label, TextStyle::SmallLabel);
}

}  // namespace

ShoppingTarget::ShoppingTarget(const WindowLanguage& language, NotesController& controller,
                               std::vector<std::string> lines)
    : Gtk::Dialog(language.tr("Add to shopping list"), true),
      _language(language),
      _controller(controller),
      _lines(std::move(lines)) {
  nameControl(*this, "shopping-target-dialog", language.tr("Add to shopping list"));
  set_default_size(460, -1);
  Gtk::Box& area = *get_content_area();
  area.set_spacing(6);
  area.set_margin_start(24);
  area.set_margin_end(24);
  area.set_margin_top(24);
  area.set_margin_bottom(12);

  auto* heading = Gtk::make_managed<Gtk::Label>(language.tr("Add to shopping list"));
  heading->set_xalign(0);
  styleText(*heading, TextStyle::Strong);
  heading->set_margin_bottom(12);
  area.pack_start(*heading, Gtk::PACK_SHRINK);

  const Notebook& notebook = controller.notebook();
  _list.append("", language.tr("New shopping list"));
  for (const RevisionPtr& revision : notebook.items()) {
    if (!revision->data().isMap()) continue;
    const ValueMap& data = revision->data().asMap();
    if (textField(data, "section") != "shopping") continue;
    if (keyInConflict(notebook, revision->key())) continue;
    std::string label = textField(data, "title");
    if (label.empty()) label = language.tr("Shopping list");
    const std::string& store = textField(data, "shoppingStore");
    if (!store.empty()) label += " \u00b7 " + store;
    _list.append(revision->key(), label);
    _offered.push_back(revision->key());
  }
  _list.set_active(0);
  if (auto* cell = dynamic_cast<Gtk::CellRendererText*>(_list.get_first_cell())) {
    cell->property_ellipsize() = Pango::ELLIPSIZE_END;
  }
  _list.set_hexpand(true);
  nameControl(_list, "shopping-target-list", language.tr("Shopping list"));
  _list.signal_changed().connect([this] { _update(); });
  fieldLabel(_listLabel, language.tr("Shopping list"), _list);
  area.pack_start(_listLabel, Gtk::PACK_SHRINK);
  area.pack_start(_list, Gtk::PACK_SHRINK);

  nameControl(_title, "shopping-target-title", language.tr("Title"));
  fieldLabel(_titleLabel, language.tr("Title"), _title);
  _titleLabel.set_margin_top(8);
  area.pack_start(_titleLabel, Gtk::PACK_SHRINK);
  area.pack_start(_title, Gtk::PACK_SHRINK);
  nameControl(_store, "shopping-target-store", language.tr("Store (optional)"));
  fieldLabel(_storeLabel, language.tr("Store (optional)"), _store);
  _storeLabel.set_margin_top(8);
  area.pack_start(_storeLabel, Gtk::PACK_SHRINK);
  area.pack_start(_store, Gtk::PACK_SHRINK);

  _note.set_text(language.tr(
      "Quantities are preserved. Identical items are not duplicated; checked items are reopened."));
  _note.set_xalign(0);
  _note.set_line_wrap(true);
  _note.set_max_width_chars(50);
  _note.set_margin_top(12);
  styleText(_note, TextStyle::Small);
  _note.get_style_context()->add_class("dim-label");
  area.pack_start(_note, Gtk::PACK_SHRINK);

  nameControl(_failure, "shopping-target-failure");
  _failure.set_text(language.tr("Not saved. Please try again."));
  _failure.set_xalign(0);
  _failure.set_line_wrap(true);
  _failure.get_style_context()->add_class("error-text");
  _failure.set_no_show_all(true);
  area.pack_start(_failure, Gtk::PACK_SHRINK);

  _cancel = add_button(language.tr("Cancel"), Gtk::RESPONSE_CANCEL);
  nameControl(*_cancel, "shopping-target-cancel", language.tr("Cancel"));
  _addButton = add_button(language.tr("Add"), kAdd);
  nameControl(*_addButton, "shopping-target-add", language.tr("Add"));
  _addButton->get_style_context()->add_class("suggested-action");
  set_default_response(kAdd);
  show_all_children();
  _update();
}

ShoppingTarget::~ShoppingTarget() = default;

std::optional<std::string> ShoppingTarget::target() const {
  const std::string id = _list.get_active_id().raw();
  if (id.empty()) return std::nullopt;
  return id;
}

void ShoppingTarget::_update() {
  const bool newList = !target();
  _titleLabel.set_visible(newList);
  _title.set_visible(newList);
  _storeLabel.set_visible(newList);
  _store.set_visible(newList);
  _list.set_sensitive(!_saving);
  _title.set_sensitive(!_saving);
  _store.set_sensitive(!_saving);
  _cancel->set_sensitive(!_saving);
  _addButton->set_sensitive(!_saving);
  _failure.set_visible(_failed);
  set_deletable(!_saving);
}

bool ShoppingTarget::on_delete_event(GdkEventAny* event) {
  if (_saving) return true;
  return Gtk::Dialog::on_delete_event(event);
}

Task<bool> ShoppingTarget::run() {
  const LifetimeGuard::Token alive = _lifetime.token();
  show();
  for (;;) {
    const int response = co_await DialogResponse::wait(G_OBJECT(gobj()));
    if (!alive) co_return false;
    if (response != kAdd) {
      if (_saving) continue;
      co_return false;
    }
    const bool added = co_await _add();
    if (!alive) co_return added;
    if (added) co_return true;
  }
}

Task<bool> ShoppingTarget::_add() {
  if (_saving || _controller.busy()) co_return false;
  const LifetimeGuard::Token alive = _lifetime.token();
  _saving = true;
  _failed = false;
  _update();
  const std::optional<std::string> key = target();
  SaveItemRequest request;
  request.section = "shopping";
  ValueList items;
  if (key) {
    const Notebook& notebook = _controller.notebook();
    RevisionPtr current = notebook.current(*key);
    if (!current || !current->data().isMap() ||
        textField(current->data().asMap(), "section") != "shopping" ||
        keyInConflict(notebook, *key)) {
      _saving = false;
      _failed = true;
      _update();
      co_return false;
    }
    const ValueMap& data = current->data().asMap();
    request.key = *key;
    request.baseRevision = current->id();
    request.title = textField(data, "title");
    request.body = textField(data, "body");
    request.tags = textList(data, "tags");
    request.done = flagField(data, "done");
    items = shoppingItems(data);
  } else {
    const std::string title(trimSpace(_title.get_text().raw()));
    request.title = title.empty() ? _language.tr("Shopping list") : title;
    ContentDetails content;
    content.shoppingStore = std::string(trimSpace(_store.get_text().raw()));
    request.content = std::move(content);
  }
  for (const std::string& line : _lines) items = addShoppingItem(items, line);
  request.shoppingItems = std::move(items);
  const bool saved = co_await _controller.saveItem(std::move(request));
  if (!alive) co_return saved;
  _saving = false;
  _failed = !saved;
  _update();
  co_return saved;
}

Task<bool> showRecipeShopping(Gtk::Widget& from, NotesController& controller,
                              std::vector<std::string> lines) {
  auto dialog = std::make_unique<ShoppingTarget>(languageOf(from), controller, std::move(lines));
  attachDialog(*dialog, from);
  const bool added = co_await dialog->run();
  co_return added;
}

}  // namespace pelmora
