// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include <optional>
#include <string>
#include <vector>

#include "app/config/window_language.h"
#include "toolkit/glib_handles.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// The dialog "Choose items": the items used before and the items of the list, filtered by the
// search text. An item that is on the list and unchecked shows a check mark and cannot be
// chosen; any other (a checked one reopens) shows a plus. A search name that no shown item has
// gets a first row of its own ("shopping-history-new"). Submitting the search field chooses the
// typed text. Named "shopping-history-dialog"; the search field "shopping-history-search", the
// list "shopping-history-list", "Back" "shopping-history-back". Main thread only.
class ArticlePicker : public Gtk::Dialog {
 public:
  struct Candidate {
    std::string text;
    std::string key;
    bool onList = false;  // an unchecked item of the list has this key
  };

  ArticlePicker(const WindowLanguage& language, const std::vector<std::string>& suggestions,
                const ValueList& items, const std::string& search);

  // The suggestions, then the texts of `items`, one per key (the first wins), each marked when
  // an unchecked item has its key.
  static std::vector<Candidate> candidates(const std::vector<std::string>& suggestions,
                                           const ValueList& items);

  // The candidates the search shows, in order.
  std::vector<Candidate> shown() const;
  // Whether the extra row for the typed name is shown.
  bool offersNew() const;
  // Chooses the `index`-th shown candidate as activating its row does: ignored for a marked one.
  void choose(std::size_t index);
  // What the dialog closed with, once it has.
  const std::optional<std::string>& result() const { return _result; }
  Gtk::Entry& search() { return _search; }

 private:
  void _filter();
  std::size_t _indexAt(const Gtk::TreeModel::Path& path) const;
  void _finish(std::string text);

  WindowLanguage _language;
  std::vector<Candidate> _candidates;
  std::vector<bool> _visible;
  std::string _searchKey;
  Gtk::Entry _search;
  Gtk::Button _new;
  Gtk::Label _newLabel;
  Gtk::ScrolledWindow _scroll;
  Gtk::TreeView _list;
  ObjectPtr<GtkListStore> _store;
  ObjectPtr<GtkTreeModel> _filtered;
  std::optional<std::string> _result;
};

// Shows the picker over the window of `from` and gives the chosen text, or none for "Back".
Task<std::optional<std::string>> chooseArticle(Gtk::Widget& from,
                                               std::vector<std::string> suggestions,
                                               ValueList items, std::string search);

}  // namespace pelmora
