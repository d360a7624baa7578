// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/entry_page.h"

#include "app/models/entry_helpers.h"
#include "app/models/entry_save.h"
#include "app/screens/lists/list_support.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/window_context.h"
#include "app/widgets/sync_button.h"

namespace pelmora {

EntryPage::EntryPage(std::string_view id, std::string section, NotesController& controller,
                     RevisionPtr revision, std::function<void(RevisionPtr)> onEdit,
                     std::function<void()> onReview)
    : Page(id),
      _controller(controller),
      _opened(std::move(revision)),
      _onEdit(std::move(onEdit)),
      _onReview(std::move(onReview)),
      _section(std::move(section)) {}

EntryPage::~EntryPage() = default;

void EntryPage::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Page::on_hierarchy_changed(previousToplevel);
  if (!_built && PelmoraApp::of(*this)) {
    _built = true;
    _build();
  }
}

EntryPage::View EntryPage::_view() const {
  View view;
  const std::string& key = _opened->key();
  view.current = _controller.notebook().current(key);
  const bool hasData = view.current && view.current->data().isMap();
  if (hasData) {
    view.data = view.current->data().asMap();
  } else if (_opened->data().isMap()) {
    view.data = _opened->data().asMap();
  }
  view.inConflict = keyInConflict(_controller.notebook(), key);
  view.valid = hasData && !view.inConflict && textField(view.data, "section") == _section;
  return view;
}

void EntryPage::_addSyncAction(const WindowLanguage& language, Clock& clock) {
  _sync = std::make_unique<SyncButton>(_controller, language, clock);
  addAction(*_sync);
}

void EntryPage::_makeEditButton(const WindowLanguage& language) {
  makeIconButton(_edit, "edit-entry", language.tr("Edit entry"), "document-edit-symbolic");
  _edit.signal_clicked().connect([this] {
    const View view = _view();
    if (_onEdit && view.current) _onEdit(view.current);
  });
}

void EntryPage::_showHeader(const View& view, const std::string& fallback) {
  const std::string& title = textField(view.data, "title");
  setTitle(title.empty() ? fallback : title);
  _sync->set_visible(_controller.connection() != nullptr);
}

void EntryPage::_makeUnavailableNote(Gtk::Label& label, const std::string& id,
                                     const std::string& text) {
  nameControl(label, id);
  label.set_text(text);
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.get_style_context()->add_class("error-text");
  label.set_no_show_all(true);
}

}  // namespace pelmora
