// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/combobox.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>

#include <functional>
#include <optional>
#include <string>

#include "app/config/window_language.h"

namespace pelmora {

// The "Flag" selector: "None" and the eight colour flags, each with its mark and translated
// label. Choosing one calls `onChanged` with the flag, or with none for "None"; setFlag() shows
// a flag without calling it. The selector's identifier is "flag-" + the flag, or "flag-none";
// it is announced as "Flag", and screen readers read the chosen flag as its value. Main thread
// only.
class FlagPicker : public Gtk::Box {
 public:
  using Changed = std::function<void(const std::optional<std::string>&)>;

  FlagPicker(const WindowLanguage& language, std::optional<std::string> flag, Changed onChanged);

  const std::optional<std::string>& flag() const { return _flag; }
  void setFlag(std::optional<std::string> flag);
  Gtk::ComboBox& selector() { return _selector; }

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Gtk::TreeModelColumn<Glib::ustring> flag;  // empty for "None"
    Gtk::TreeModelColumn<Glib::ustring> label;
    Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> mark;
    Columns() { add(flag), add(label), add(mark); }
  };

  void _onSelected();
  void _name();

  Columns _columns;
  Glib::RefPtr<Gtk::ListStore> _model;
  Gtk::Label _label;
  Gtk::ComboBox _selector;
  std::optional<std::string> _flag;
  Changed _onChanged;
  bool _quiet = false;
};

}  // namespace pelmora
