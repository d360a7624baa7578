// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/tag_field.h"

#include <gdk/gdkkeysyms.h>
#include <glib.h>

#include <algorithm>

#include "app/widgets/kit/control_name.h"
#include "app/widgets/widget_styles.h"

namespace pelmora {
namespace {

// Gtk::Entry counts characters; the completion rules count UTF-8 bytes.
std::size_t byteOffset(const Glib::ustring& text, int chars) {
  const char* start = text.c_str();
  const long length = static_cast<long>(text.length());
  return static_cast<std::size_t>(
      g_utf8_offset_to_pointer(start, std::clamp<long>(chars, 0, length)) - start);
}

int charOffset(const std::string& text, std::size_t bytes) {
  return static_cast<int>(g_utf8_pointer_to_offset(text.c_str(), text.c_str() + bytes));
}

}  // namespace

TagField::TagField(std::string label, std::string hint, std::vector<std::string> suggestions,
                   std::function<void()> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6),
      _label(label),
      _panel(Gtk::make_managed<Gtk::Popover>(_entry)),
      _scroller(Gtk::make_managed<Gtk::ScrolledWindow>()),
      _list(Gtk::make_managed<Gtk::ListBox>()),
      _suggestions(std::move(suggestions)),
      _onChanged(std::move(onChanged)) {
  WidgetStyles::install();
  _label.set_halign(Gtk::ALIGN_START);
  _label.set_mnemonic_widget(_entry);
  _entry.set_placeholder_text(hint);
  nameControl(_entry, "tag-field", label);
  pack_start(_label, false, false);
  pack_start(_entry, false, false);

  _panel->set_modal(false);
  _panel->set_position(Gtk::POS_BOTTOM);
  _panel->set_constrain_to(Gtk::POPOVER_CONSTRAINT_WINDOW);
  _panel->get_style_context()->add_class("tag-options");
  _scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _scroller->set_propagate_natural_height(true);
  _scroller->set_max_content_height(maxPanelHeight);
  _list->set_selection_mode(Gtk::SELECTION_SINGLE);
  _list->set_activate_on_single_click(true);
  _list->set_can_focus(false);
  _list->signal_row_activated().connect(
      [this](Gtk::ListBoxRow* row) { choose(static_cast<std::size_t>(row->get_index())); });
  _scroller->add(*_list);
  _scroller->show_all();
  _panel->add(*_scroller);
  _panelGone =
      g_signal_connect(_panel->gobj(), "destroy", G_CALLBACK(&TagField::_onPanelGone), this);

  _entry.signal_changed().connect([this] {
    _recompute();
    if (!_quiet && _onChanged) _onChanged();
  });
  _entry.property_cursor_position().signal_changed().connect([this] { _recompute(); });
  _entry.property_selection_bound().signal_changed().connect([this] { _recompute(); });
  _entry.signal_key_press_event().connect(sigc::mem_fun(*this, &TagField::_onKey), false);
  _entry.signal_activate().connect(sigc::mem_fun(*this, &TagField::_onActivate));
  _entry.signal_focus_in_event().connect([this](GdkEventFocus*) {
    _showOptions();
    return false;
  });
  _entry.signal_focus_out_event().connect([this](GdkEventFocus*) {
    if (_panel) _panel->hide();
    return false;
  });
}

TagField::~TagField() {
  if (!_panel) return;
  g_signal_handler_disconnect(_panel->gobj(), _panelGone);
  gtk_widget_destroy(GTK_WIDGET(_panel->gobj()));
}

void TagField::_onPanelGone(GtkWidget*, gpointer field) {
  static_cast<TagField*>(field)->_panel = nullptr;
}

void TagField::setText(const std::string& text) {
  _quiet = true;
  _entry.set_text(text);
  _entry.set_position(-1);
  _quiet = false;
  _recompute();
}

void TagField::setSuggestions(std::vector<std::string> suggestions) {
  _suggestions = std::move(suggestions);
  _computedFor = {};
  _recompute();
}

TagFieldValue TagField::_value() const {
  const Glib::ustring text = _entry.get_text();
  int start = 0;
  int end = 0;
  if (!const_cast<Gtk::Entry&>(_entry).get_selection_bounds(start, end)) {
    start = end = _entry.get_position();
  }
  return {text.raw(), byteOffset(text, std::min(start, end)),
          byteOffset(text, std::max(start, end))};
}

void TagField::_recompute() {
  TagFieldValue value = _value();
  if (value == _computedFor && !_options.empty()) return;
  _options = TagCompletion::options(value, _suggestions);
  _computedFor = std::move(value);
  _highlight = 0;
  if (!_panel) return;
  for (Gtk::Widget* row : _list->get_children()) _list->remove(*row);
  for (const std::string& option : _options) {
    auto* label = Gtk::make_managed<Gtk::Label>(option);
    label->set_halign(Gtk::ALIGN_START);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    _list->append(*label);
  }
  _list->show_all();
  _highlightRow(0);
  _showOptions();
}

void TagField::_showOptions() {
  if (!_panel) return;
  if (_options.empty() || !_entry.is_focus()) {
    _panel->hide();
    return;
  }
  _scroller->set_size_request(std::max(1, _entry.get_allocated_width()), -1);
  _panel->show();
}

void TagField::_highlightRow(std::size_t index) {
  if (_options.empty() || !_panel) return;
  _highlight = std::min(index, _options.size() - 1);
  if (Gtk::ListBoxRow* row = _list->get_row_at_index(static_cast<int>(_highlight))) {
    _list->select_row(*row);
    // Keep the highlighted row inside the visible part of the panel.
    auto adjustment = _scroller->get_vadjustment();
    Gtk::Allocation area = row->get_allocation();
    if (area.get_y() < adjustment->get_value()) adjustment->set_value(area.get_y());
    const double bottom = area.get_y() + area.get_height() - adjustment->get_page_size();
    if (bottom > adjustment->get_value()) adjustment->set_value(bottom);
  }
}

bool TagField::_onKey(GdkEventKey* event) {
  if (!_panel || !_panel->get_visible()) return false;
  switch (event->keyval) {
    case GDK_KEY_Down:
      _highlightRow(_highlight + 1);
      return true;
    case GDK_KEY_Up:
      _highlightRow(_highlight == 0 ? 0 : _highlight - 1);
      return true;
    case GDK_KEY_Escape:
      _panel->hide();
      return true;
    default:
      return false;
  }
}

void TagField::_onActivate() {
  if (!_options.empty()) choose(_highlight);
}

void TagField::choose(std::size_t index) {
  if (index >= _options.size()) return;
  const TagFieldValue next = TagCompletion::complete(_computedFor, _options[index]);
  _quiet = true;
  _entry.set_text(next.text);
  _quiet = false;
  _entry.set_position(charOffset(next.text, next.selectionStart));
  _entry.grab_focus_without_selecting();
  _recompute();
  if (_onChanged) _onChanged();
}

}  // namespace pelmora
