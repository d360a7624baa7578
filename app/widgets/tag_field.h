// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <string>
#include <vector>

#include "app/widgets/tag_completion.h"

namespace pelmora {

// The comma-separated tag input of the entry editor with completion from the tags already used
// in the notebook. While the entry has the focus and there are options for the tag under the
// cursor, a panel under the field lists them (at most 200 pixels high, as wide as the field);
// Up and Down move the highlight, Enter or a click on a row chooses one. Every edit and every
// choice calls `onChanged`. The editor reads the text through text(). The entry's identifier is
// "tag-field" and it is announced by `label`. Main thread only.
class TagField : public Gtk::Box {
 public:
  static constexpr int maxPanelHeight = 200;

  TagField(std::string label, std::string hint, std::vector<std::string> suggestions,
           std::function<void()> onChanged);

  std::string text() const { return _entry.get_text().raw(); }
  // Replaces the text (cursor at the end) without calling `onChanged`.
  void setText(const std::string& text);
  void setSuggestions(std::vector<std::string> suggestions);

  // The options for the value they were last computed for, and the highlighted one.
  const std::vector<std::string>& options() const { return _options; }
  std::size_t highlighted() const { return _highlight; }
  bool panelShown() const { return _panel && _panel->get_visible(); }
  // Chooses option `index` as a click on its row does.
  void choose(std::size_t index);

  Gtk::Entry& entry() { return _entry; }

  ~TagField() override;

 private:
  TagFieldValue _value() const;
  void _recompute();
  void _showOptions();
  void _highlightRow(std::size_t index);
  bool _onKey(GdkEventKey* event);
  void _onActivate();
  static void _onPanelGone(GtkWidget* panel, gpointer field);

  Gtk::Label _label;
  Gtk::Entry _entry;
  // The panel belongs to the window, which destroys it when it closes; the field destroys it
  // itself when it goes first. Its content is managed by it.
  Gtk::Popover* _panel;
  gulong _panelGone = 0;
  Gtk::ScrolledWindow* _scroller;
  Gtk::ListBox* _list;
  std::vector<std::string> _suggestions;
  std::function<void()> _onChanged;
  TagFieldValue _computedFor;
  std::vector<std::string> _options;
  std::size_t _highlight = 0;
  bool _quiet = false;
};

}  // namespace pelmora
