// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/rail/rail_screen.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <utility>

#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/dialogs.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/sync_progress_view.h"

namespace pelmora {
namespace {

// A chevron pointing left or right.
const char* chevron(bool left) {
  return left ? "go-previous-symbolic" : "go-next-symbolic";
}

void iconButton(Gtk::Button& button, const char* icon, const std::string& name,
                std::string_view id) {
  nameControl(button, id, name);
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_tooltip_text(name);
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_style_context()->add_class("circular");
  button.set_halign(Gtk::ALIGN_CENTER);
}

void hintButton(Gtk::Button& button, const char* icon, const std::string& label,
                std::string_view id) {
  nameControl(button, id, label);
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_always_show_image(true);
  button.set_label(label);
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_style_context()->add_class("rail-hint");
  if (auto* text = dynamic_cast<Gtk::Label*>(button.get_child())) text->set_xalign(0);
  button.set_no_show_all(true);
}

}  // namespace

RailScreen::RailScreen(PelmoraApp& app, NotesController& controller, DesktopController& desktop)
    : _app(app),
      _controller(controller),
      _desktop(desktop),
      _status(controller, app.language(), app.clock(), false, true),
      _list(app, _top, _bottom) {
  set_name("rail-screen");
  get_style_context()->add_class("rail-screen");
  _stack.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  _stack.set_hhomogeneous(false);
  _stack.set_vhomogeneous(false);
  _buildCollapsed();
  _buildExpanded();
  _stack.add(_collapsedScroll, "collapsed");
  _stack.add(_expanded, "expanded");
  add(_stack);
  show_all_children();
  _stack.set_visible_child("collapsed");

  _dataListener = _controller.dataListeners().add([this] { _rebuild(); });
  _controllerListener = _controller.addListener([this] { _updateState(); });
  _desktopListener = _desktop.addListener([this] {
    _updateChevrons();
    _applyLayout();
  });
  _rebuild();
  _updateChevrons();
  _applyLayout();
}

RailScreen::~RailScreen() {
  _keyConnection.disconnect();
  _layoutIdle.disconnect();
}

bool RailScreen::canOpen() const {
  return _controller.ready() && !_controller.busy();
}

void RailScreen::_buildCollapsed() {
  const WindowLanguage& language = _app.language();
  nameControl(_openApp, "rail-open-app", language.tr("Open pelmora"));
  _openApp.set_tooltip_text(language.tr("Open pelmora"));
  _openApp.set_image(_smallMark);
  _openApp.set_relief(Gtk::RELIEF_NONE);
  _openApp.get_style_context()->add_class("circular");
  _openApp.set_halign(Gtk::ALIGN_CENTER);
  hideFromScreenReaders(_smallMark);
  _openApp.signal_clicked().connect([this] { detach(_desktop.showMain()); });
  iconButton(_newIcon, "list-add-symbolic", language.tr("New entry"), "rail-new-entry-icon");
  _newIcon.signal_clicked().connect([this] { _newEntry(); });
  iconButton(_expand, chevron(true), language.tr("Expand edge bar"), "rail-expand");
  _expand.signal_clicked().connect([this] { detach(_desktop.expand(true)); });
  _collapsed.set_valign(Gtk::ALIGN_CENTER);
  _collapsed.set_halign(Gtk::ALIGN_CENTER);
  _collapsed.set_margin_top(8);
  _collapsed.set_margin_bottom(8);
  _collapsed.pack_start(_openApp, false, false);
  _collapsed.pack_start(_newIcon, false, false);
  _collapsed.pack_start(_expand, false, false);
  _collapsedScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _collapsedScroll.set_can_focus(false);
  _collapsedScroll.add(_collapsed);
}

void RailScreen::_buildExpanded() {
  const WindowLanguage& language = _app.language();
  _header.set_margin_start(12);
  _header.set_margin_end(8);
  _header.set_margin_top(10);
  _header.set_margin_bottom(4);
  hideFromScreenReaders(_mark);
  _header.pack_start(_mark, false, false);
  _name.set_text("pelmora");
  _name.set_xalign(0);
  _name.set_ellipsize(Pango::ELLIPSIZE_END);
  _name.set_single_line_mode(true);
  _name.get_style_context()->add_class("rail-brand-name");
  _header.pack_start(_name, true, true);
  if (_controller.connection()) {
    _sync = std::make_unique<SyncButton>(_controller, language, _app.clock());
    nameControl(*_sync, "rail-sync", language.tr("Sync now"));
    _sync->set_valign(Gtk::ALIGN_CENTER);
    _header.pack_start(*_sync, false, false);
  }
  iconButton(_openMain, "window-new-symbolic", language.tr("Open main window"), "rail-open-main");
  _openMain.set_valign(Gtk::ALIGN_CENTER);
  _openMain.signal_clicked().connect([this] { detach(_desktop.showMain()); });
  _header.pack_start(_openMain, false, false);
  iconButton(_collapse, chevron(false), language.tr("Collapse edge bar"), "rail-collapse");
  _collapse.set_valign(Gtk::ALIGN_CENTER);
  _collapse.signal_clicked().connect([this] { detach(_desktop.expand(false)); });
  _header.pack_start(_collapse, false, false);
  _expanded.pack_start(_header, false, false);

  const std::string newEntry = language.tr("New entry");
  nameControl(_newEntryButton, "rail-new-entry", newEntry);
  _newEntryButton.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  _newEntryButton.set_always_show_image(true);
  _newEntryButton.set_label(newEntry);
  _newEntryButton.get_style_context()->add_class("filled");
  _newEntryButton.signal_clicked().connect([this] { _newEntry(); });
  _top.pack_start(_newEntryButton, false, false);

  const std::string find = language.tr("Find notes");
  nameControl(_search, "rail-search", find);
  _search.set_placeholder_text(find);
  _search.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  hideIconsFromScreenReaders(_search);
  _search.signal_changed().connect([this] {
    _query = _search.get_text();
    _rebuild();
  });
  _top.pack_start(_search, false, false);
  _top.pack_start(_status, false, false);
  nameControl(_busy, "rail-busy");
  _busy.set_no_show_all(true);
  _top.pack_start(_busy, false, false);
  hintButton(_reviewSync, "dialog-warning-symbolic", language.tr("Review sync"),
             "rail-review-sync");
  _reviewSync.signal_clicked().connect([this] { detach(_desktop.showMain()); });
  _top.pack_start(_reviewSync, false, false);
  hintButton(_reviewConflicts, "view-dual-symbolic", language.tr("Review conflicts"),
             "rail-review-conflicts");
  _reviewConflicts.signal_clicked().connect([this] {
    if (_desktop.onConflicts) _desktop.onConflicts();
  });
  _top.pack_start(_reviewConflicts, false, false);
  nameControl(_empty, "rail-empty");
  _empty.set_text(language.tr("Room for your next idea."));
  _empty.get_style_context()->add_class("dim-label");
  _empty.set_line_wrap(true);
  _empty.set_margin_top(16);
  _empty.set_no_show_all(true);
  _top.pack_start(_empty, false, false);

  const std::string quit = language.tr("Quit pelmora");
  nameControl(_quitButton, "rail-quit", quit);
  _quitButton.set_image_from_icon_name("system-shutdown-symbolic", Gtk::ICON_SIZE_BUTTON);
  _quitButton.set_always_show_image(true);
  _quitButton.set_label(quit);
  _quitButton.set_relief(Gtk::RELIEF_NONE);
  _quitButton.set_halign(Gtk::ALIGN_CENTER);
  _quitButton.signal_clicked().connect([this] { detach(_quit()); });
  _bottom.set_margin_top(8);
  _bottom.pack_start(_quitButton, false, false);
  _top.show_all();
  _bottom.show_all();

  _list.signalOpen().connect([this](const HomeEntry& entry) {
    if (canOpen() && _desktop.onOpen) _desktop.onOpen(entry.revision);
  });
  _expanded.pack_start(_list, true, true);
}

void RailScreen::_rebuild() {
  const Notebook& notebook = _controller.notebook();
  std::vector<std::string> visible = _controller.visibleSections();
  const RevisionPtr last = notebook.revisions().empty() ? nullptr : notebook.revisions().back();
  // Notebooks only grow by revisions: the same count and last revision are the same entries.
  if (notebook.revisionCount() != _listedRevisions || last != _listedLast ||
      visible != _listedSections) {
    _listing.update(notebook, visible, true);
    _listedRevisions = notebook.revisionCount();
    _listedLast = last;
    _listedSections = std::move(visible);
  }
  HomeFilters filters;
  filters.query = _query;
  std::vector<HomeEntry> shown = _listing.shown(filters);
  _empty.set_visible(shown.empty());
  _list.setEntries(std::move(shown));
  _reviewConflicts.set_visible(!notebook.conflicts().empty());
  _updateState();
}

void RailScreen::_updateState() {
  const bool open = canOpen();
  _newIcon.set_sensitive(open);
  _newEntryButton.set_sensitive(open);
  _reviewSync.set_visible(_controller.error().has_value());
  const bool busy = _controller.busy();
  _busy.set_visible(busy);
  if (!busy) {
    _pulse.reset();
  } else if (!_pulse) {
    _busy.pulse();
    _pulse = _app.clock().startTimer(
        SyncProgressView::pulseInterval, [this] { _busy.pulse(); }, true);
  }
}

void RailScreen::_updateChevrons() {
  const bool left = _desktop.edge() == "left";
  // Expanding points away from the edge, collapsing towards it.
  _expand.set_image_from_icon_name(chevron(!left), Gtk::ICON_SIZE_BUTTON);
  _collapse.set_image_from_icon_name(chevron(left), Gtk::ICON_SIZE_BUTTON);
}

void RailScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  if (allocation.get_width() == _width) return;
  _width = allocation.get_width();
  // Switching the form while GTK hands out sizes would ask for another layout inside this one.
  if (!_layoutIdle.connected()) {
    _layoutIdle = Glib::signal_idle().connect(
        [this] {
          _applyLayout();
          return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
  }
}

void RailScreen::_applyLayout() {
  const bool expanded = _desktop.expanded() && _width >= expandedFrom;
  if (expanded == _expandedLayout && _stack.get_visible_child_name() != "") {
    if (expanded || _stack.get_visible_child_name() == "collapsed") return;
  }
  // Where the keyboard was: the search field takes it when the bar opens.
  _expandedLayout = expanded;
  _stack.set_visible_child(expanded ? "expanded" : "collapsed");
  if (expanded) {
    _search.grab_focus();
  } else if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    if (window->get_focus() && window->get_focus()->is_ancestor(_expanded)) {
      _collapsed.child_focus(Gtk::DIR_TAB_FORWARD);
    }
  }
}

void RailScreen::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::EventBox::on_hierarchy_changed(previousToplevel);
  _keyConnection.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  _keyConnection = window->signal_key_press_event().connect(
      [this](GdkEventKey* event) { return _onKey(event); }, false);
}

void RailScreen::on_map() {
  Gtk::EventBox::on_map();
  // The bar takes the keyboard as soon as it shows, so that its keys work at once.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); window && !window->get_focus()) {
    if (_expandedLayout) {
      _search.grab_focus();
    } else {
      _openApp.grab_focus();
    }
  }
}

bool RailScreen::_onKey(GdkEventKey* event) {
  if (!get_mapped()) return false;
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_Escape && modifiers == 0) {
    detach(_desktop.expand(false));
    return true;
  }
  if (modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_n || event->keyval == GDK_KEY_N)) {
    _newEntry();
    return true;
  }
  return false;
}

void RailScreen::_newEntry() {
  if (canOpen() && _desktop.onOpen) _desktop.onOpen(nullptr);
}

Task<void> RailScreen::_quit() {
  const LifetimeGuard::Token alive = _lifetime.token();
  const WindowLanguage& language = _app.language();
  Choice choice{"rail-quit",
                language.tr("Quit pelmora?"),
                language.tr("Save open drafts in the main window before quitting."),
                {{"back", language.tr("Back")}, {"quit", language.tr("Quit")}}};
  const int answer = co_await choose(*this, std::move(choice));
  if (!alive || answer != 1) co_return;
  co_await _desktop.quit();
}

}  // namespace pelmora
