// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/shopping_list_screen.h"

#include <gtkmm/icontheme.h>

#include "app/models/entry_helpers.h"
#include "app/models/entry_save.h"
#include "app/models/shopping.h"
#include "app/screens/lists/list_support.h"
#include "app/screens/lists/shopping_items_editor.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "app/widgets/sync_button.h"
#include "app/widgets/sync_status.h"

namespace pelmora {

ShoppingListScreen::ShoppingListScreen(NotesController& controller, RevisionPtr revision,
                                       std::function<void(RevisionPtr)> onEdit,
                                       std::function<void()> onReview)
    : EntryPage("shopping-list-screen", "shopping", controller, std::move(revision),
                std::move(onEdit), std::move(onReview)) {}

ShoppingListScreen::~ShoppingListScreen() {
  _listener.reset();
}

void ShoppingListScreen::_build() {
  PelmoraApp& app = *PelmoraApp::of(*this);
  const WindowLanguage& language = app.language();
  Clock& clock = app.clock();

  _addSyncAction(language, clock);
  _makeEditButton(language);
  addAction(_edit);

  _status = std::make_unique<SyncStatus>(_controller, language, clock, true, true);
  content().pack_start(*_status, Gtk::PACK_SHRINK);

  _conflictText.set_text(language.tr("Review conflicts"));
  _conflictText.set_xalign(0);
  _conflictText.set_line_wrap(true);
  styleText(_conflictText, TextStyle::Strong);
  nameControl(_review, "review-conflicts", language.tr("Review"));
  _review.set_label(language.tr("Review"));
  _review.signal_clicked().connect([this] {
    if (_onReview) _onReview();
  });
  _conflict.get_style_context()->add_class("card");
  _conflict.get_style_context()->add_class("banner");
  _conflict.pack_start(_conflictText, Gtk::PACK_EXPAND_WIDGET);
  _conflict.pack_start(_review, Gtk::PACK_SHRINK);
  _conflictText.show();
  _review.show();
  _conflict.set_no_show_all(true);
  content().pack_start(_conflict, Gtk::PACK_SHRINK);

  _makeUnavailableNote(
      _unavailable, "list-unavailable",
      language.tr("This list is no longer available. Please return to the overview."));
  content().pack_start(_unavailable, Gtk::PACK_SHRINK);

  _storeIcon.set_from_icon_name("shopping-store-symbolic", Gtk::ICON_SIZE_BUTTON);
  if (!Gtk::IconTheme::get_default()->has_icon("shopping-store-symbolic")) {
    _storeIcon.set_from_icon_name("go-home-symbolic", Gtk::ICON_SIZE_BUTTON);
  }
  hideFromScreenReaders(_storeIcon);
  nameControl(_store, "shopping-store");
  _store.set_xalign(0);
  styleText(_store, TextStyle::Label);
  _storeRow.pack_start(_storeIcon, Gtk::PACK_SHRINK);
  _storeRow.pack_start(_store, Gtk::PACK_EXPAND_WIDGET);
  _storeIcon.show();
  _store.show();
  _storeRow.set_no_show_all(true);
  content().pack_start(_storeRow, Gtk::PACK_SHRINK);

  const View view = _view();
  _editor = std::make_unique<ShoppingItemsEditor>(
      language, clock, shoppingItems(view.data), std::vector<std::string>(),
      view.valid && !_controller.busy(),
      [this](ValueList items) {
        const View now = _view();
        return _change(now.current ? now.current : _opened, std::move(items));
      },
      [this](bool draft) { _hasDraft = draft; });
  // The suggestions read every revision of the notebook: only when the picker opens.
  _editor->setSuggestionSource([this] { return _suggestions(); });
  content().pack_start(*_editor, Gtk::PACK_SHRINK);

  nameControl(_footer, "shopping-autosave");
  _footer.set_text(language.tr("Changes to this list are saved automatically."));
  _footer.set_xalign(0);
  _footer.set_line_wrap(true);
  styleText(_footer, TextStyle::Small);
  _footer.get_style_context()->add_class("dim-label");
  content().pack_start(_footer, Gtk::PACK_SHRINK);

  content().show_all();
  _listener = _controller.addListener([this] { _rebuild(); });
  _rebuild();
}

void ShoppingListScreen::_rebuild() {
  if (!_built) return;
  const WindowLanguage& language = languageOf(*this);
  const View view = _view();
  _showHeader(view, language.tr("Shopping list"));
  _edit.set_sensitive(view.valid && !_saving && !_controller.busy());
  _conflict.set_visible(view.inConflict);
  _unavailable.set_visible(!view.inConflict && !view.valid);
  const std::string& store = textField(view.data, "shoppingStore");
  _store.set_text(store);
  _storeRow.set_visible(!store.empty());
  const bool enabled = view.valid && !_saving && !_controller.busy();
  _editor->update(shoppingItems(view.data), std::vector<std::string>(), enabled);
}

std::vector<std::string> ShoppingListScreen::_suggestions() {
  // Every revision of every entry is read for them: only again once the notebook changed.
  const Notebook* notebook = &_controller.notebook();
  if (notebook != _suggestionsOf || notebook->revisionCount() != _suggestionsCount) {
    _suggestionsOf = notebook;
    _suggestionsCount = notebook->revisionCount();
    _suggestionList = notebook->shoppingSuggestions();
  }
  return _suggestionList;
}

Task<bool> ShoppingListScreen::_change(RevisionPtr revision, ValueList items) {
  if (_saving || !revision || !revision->data().isMap()) co_return false;
  const LifetimeGuard::Token alive = _lifetime.token();
  const ValueMap& data = revision->data().asMap();
  SaveItemRequest request;
  request.key = revision->key();
  request.baseRevision = revision->id();
  request.section = textField(data, "section");
  request.title = textField(data, "title");
  request.body = textField(data, "body");
  if (const Value* tags = data.find("tags"); tags && tags->ifList()) {
    for (const Value& tag : *tags->ifList()) {
      if (const std::string* text = tag.ifString()) request.tags.push_back(*text);
    }
  }
  request.done = flagField(data, "done");
  request.shoppingItems = std::move(items);
  _saving = true;
  _rebuild();
  const bool saved = co_await _controller.saveItem(std::move(request));
  if (!alive) co_return saved;
  _saving = false;
  _rebuild();
  if (!saved) showMessage(*this, languageOf(*this).tr("Not saved. Your draft stays open."));
  co_return saved;
}

Task<bool> ShoppingListScreen::prepareToLeave() {
  if (_leaving) co_return true;
  if (_saving) co_return false;
  if (!_editor || !_editor->hasDraft()) co_return true;
  const LifetimeGuard::Token alive = _lifetime.token();
  const WindowLanguage& language = languageOf(*this);
  std::string id = "switch-entry";
  std::string title = language.tr("Switch entry?");
  std::string message = language.tr("Your current draft has not been saved.");
  std::vector<DialogAnswer> answers = {{"keep", language.tr("Keep editing"), false},
                                       {"discard", language.tr("Discard"), false},
                                       {"save", language.tr("Save"), true}};
  const int answer =
      co_await ask(*this, std::move(id), std::move(title), std::move(message), std::move(answers));
  if (!alive || answer <= 0) co_return false;
  if (answer == 2) {
    if (!_editor) co_return false;
    const bool added = co_await _editor->addPending();
    if (!alive || !added) co_return false;
  }
  _leaving = true;
  co_await afterFrame();
  co_return static_cast<bool>(alive);
}

}  // namespace pelmora
