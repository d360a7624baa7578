// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/article_picker.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/models/shopping.h"
#include "app/models/text_utils.h"
#include "app/screens/lists/list_support.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/dialog_response.h"

namespace pelmora {
namespace {

constexpr int kWidth = 520;
constexpr const char* kOnListIcon = "object-select-symbolic";
constexpr const char* kAddIcon = "list-add-symbolic";
constexpr int kIconColumn = 0;
constexpr int kTextColumn = 1;
constexpr int kIndexColumn = 2;
constexpr int kColumns = 3;
// Above this many rows coming or going, the list is rebuilt rather than told of each.
constexpr std::size_t kDetachedRefilter = 500;

int halfScreenHeight(Gtk::Widget& from) {
  auto display = Gdk::Display::get_default();
  Glib::RefPtr<Gdk::Monitor> monitor;
  if (display) {
    if (auto window = from.get_window()) {
      monitor = display->get_monitor_at_window(window);
    } else {
      monitor = display->get_primary_monitor();
    }
  }
  if (!monitor) return 400;
  Gdk::Rectangle area;
  monitor->get_workarea(area);
  return std::max(240, area.get_height() / 2);
}

}  // namespace

std::vector<ArticlePicker::Candidate> ArticlePicker::candidates(
    const std::vector<std::string>& suggestions, const ValueList& items) {
  std::unordered_set<std::string> onList;
  for (const Value& item : items) {
    if (!itemChecked(item)) onList.insert(shoppingKey(itemText(item)));
  }
  std::vector<Candidate> out;
  out.reserve(suggestions.size() + items.size());
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& text) {
    std::string key = shoppingKey(text);
    if (key.empty() || !seen.insert(key).second) return;
    const bool marked = onList.contains(key);
    out.push_back(Candidate{shoppingName(text), std::move(key), marked});
  };
  for (const std::string& text : suggestions) add(text);
  for (const Value& item : items) add(itemText(item));
  return out;
}

ArticlePicker::ArticlePicker(const WindowLanguage& language,
                             const std::vector<std::string>& suggestions, const ValueList& items,
                             const std::string& search)
    : Gtk::Dialog(language.tr("Choose items"), true),
      _language(language),
      _candidates(candidates(suggestions, items)),
      _visible(_candidates.size(), true) {
  nameControl(*this, "shopping-history-dialog", language.tr("Choose items"));
  Gtk::Box& area = *get_content_area();
  area.set_spacing(8);
  area.set_margin_start(24);
  area.set_margin_end(24);
  area.set_margin_top(24);

  auto* heading = Gtk::make_managed<Gtk::Label>(language.tr("Choose items"));
  heading->set_xalign(0);
  styleText(*heading, TextStyle::Strong);
  area.pack_start(*heading, Gtk::PACK_SHRINK);

  const std::string searchLabel = language.tr("Search or enter a new item");
  nameControl(_search, "shopping-history-search", searchLabel);
  _search.set_placeholder_text(searchLabel);
  _search.set_icon_from_icon_name("edit-find-symbolic");
  hideIconsFromScreenReaders(_search);
  _search.set_text(search);
  _search.signal_changed().connect([this] { _filter(); });
  _search.signal_activate().connect([this] {
    const std::string name = shoppingName(_search.get_text().raw());
    if (!name.empty()) _finish(_search.get_text().raw());
  });
  area.pack_start(_search, Gtk::PACK_SHRINK);

  // Laid out like the rows below it: the plus, then the name, from the start.
  auto* newRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* newIcon = Gtk::make_managed<Gtk::Image>();
  newIcon->set_from_icon_name(kAddIcon, Gtk::ICON_SIZE_BUTTON);
  hideFromScreenReaders(*newIcon);
  _newLabel.set_xalign(0);
  _newLabel.set_ellipsize(Pango::ELLIPSIZE_END);
  newRow->pack_start(*newIcon, Gtk::PACK_SHRINK);
  newRow->pack_start(_newLabel, Gtk::PACK_EXPAND_WIDGET);
  _new.add(*newRow);
  newRow->show_all();
  _new.get_style_context()->add_class("flat");
  _new.set_halign(Gtk::ALIGN_FILL);
  _new.signal_clicked().connect([this] { _finish(shoppingName(_search.get_text().raw())); });
  _new.set_no_show_all(true);
  area.pack_start(_new, Gtk::PACK_SHRINK);

  // Thousands of rows: a plain GTK list store, filled and filtered through the C interface. A
  // store made by gtkmm answers every row query through C++ wrappers, which costs a frame's
  // time on each keystroke.
  _store.reset(gtk_list_store_new(kColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_UINT));
  for (std::size_t i = 0; i < _candidates.size(); ++i) {
    gtk_list_store_insert_with_values(
        _store.get(), nullptr, -1, kIconColumn, _candidates[i].onList ? kOnListIcon : kAddIcon,
        kTextColumn, _candidates[i].text.c_str(), kIndexColumn, static_cast<guint>(i), -1);
  }
  _filtered.reset(gtk_tree_model_filter_new(GTK_TREE_MODEL(_store.get()), nullptr));
  gtk_tree_model_filter_set_visible_func(
      GTK_TREE_MODEL_FILTER(_filtered.get()),
      [](GtkTreeModel* model, GtkTreeIter* iter, gpointer data) -> gboolean {
        const auto& visible = *static_cast<const std::vector<bool>*>(data);
        guint index = 0;
        gtk_tree_model_get(model, iter, kIndexColumn, &index, -1);
        return index < visible.size() && visible[index];
      },
      &_visible, nullptr);
  gtk_tree_view_set_model(_list.gobj(), _filtered.get());
  _list.set_headers_visible(false);
  _list.set_activate_on_single_click(true);
  _list.set_enable_search(false);
  auto* column = Gtk::make_managed<Gtk::TreeViewColumn>();
  auto* icon = Gtk::make_managed<Gtk::CellRendererPixbuf>();
  column->pack_start(*icon, false);
  gtk_tree_view_column_add_attribute(column->gobj(), GTK_CELL_RENDERER(icon->gobj()), "icon-name",
                                     kIconColumn);
  auto* text = Gtk::make_managed<Gtk::CellRendererText>();
  text->property_ellipsize() = Pango::ELLIPSIZE_END;
  text->property_ypad() = 6;
  column->pack_start(*text, true);
  gtk_tree_view_column_add_attribute(column->gobj(), GTK_CELL_RENDERER(text->gobj()), "text",
                                     kTextColumn);
  column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  _list.append_column(*column);
  _list.set_fixed_height_mode(true);
  nameControl(_list, "shopping-history-list", language.tr("Previous items"));
  _list.get_selection()->set_select_function(
      [this](const Glib::RefPtr<Gtk::TreeModel>&, const Gtk::TreeModel::Path& path, bool) {
        const std::size_t index = _indexAt(path);
        return index < _candidates.size() && !_candidates[index].onList;
      });
  _list.signal_row_activated().connect(
      [this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) {
        const std::size_t index = _indexAt(path);
        if (index < _candidates.size() && !_candidates[index].onList) {
          _finish(_candidates[index].text);
        }
      });
  _scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _scroll.set_shadow_type(Gtk::SHADOW_NONE);
  _scroll.set_can_focus(false);
  _scroll.add(_list);
  area.pack_start(_scroll, Gtk::PACK_EXPAND_WIDGET);

  Gtk::Button* back = add_button(language.tr("Back"), Gtk::RESPONSE_CANCEL);
  nameControl(*back, "shopping-history-back", language.tr("Back"));
  _filter();
}

void ArticlePicker::_filter() {
  const std::string name = shoppingName(_search.get_text().raw());
  _searchKey = lowerCase(name);
  bool exact = false;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < _candidates.size(); ++i) {
    const bool visible =
        _searchKey.empty() || _candidates[i].key.find(_searchKey) != std::string::npos;
    if (visible != _visible[i]) ++changed;
    _visible[i] = visible;
    if (visible && _candidates[i].key == _searchKey) exact = true;
  }
  if (changed > kDetachedRefilter) {
    // Detached while it filters, the list takes the new rows in one go instead of one change at
    // a time for each of thousands of rows.
    gtk_tree_view_set_model(_list.gobj(), nullptr);
    gtk_tree_model_filter_refilter(GTK_TREE_MODEL_FILTER(_filtered.get()));
    gtk_tree_view_set_model(_list.gobj(), _filtered.get());
  } else if (changed > 0) {
    gtk_tree_model_filter_refilter(GTK_TREE_MODEL_FILTER(_filtered.get()));
  }
  const bool offer = !name.empty() && !exact;
  if (offer) {
    _newLabel.set_text(name);
    nameControl(_new, "shopping-history-new", name);
  }
  _new.set_visible(offer);
}

std::size_t ArticlePicker::_indexAt(const Gtk::TreeModel::Path& path) const {
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter(_filtered.get(), &iter, const_cast<GtkTreePath*>(path.gobj()))) {
    return _candidates.size();
  }
  guint index = 0;
  gtk_tree_model_get(_filtered.get(), &iter, kIndexColumn, &index, -1);
  return index;
}

std::vector<ArticlePicker::Candidate> ArticlePicker::shown() const {
  std::vector<Candidate> out;
  for (std::size_t i = 0; i < _candidates.size(); ++i) {
    if (_visible[i]) out.push_back(_candidates[i]);
  }
  return out;
}

bool ArticlePicker::offersNew() const {
  return _new.get_visible();
}

void ArticlePicker::choose(std::size_t index) {
  for (std::size_t i = 0, n = 0; i < _candidates.size(); ++i) {
    if (!_visible[i]) continue;
    if (n++ != index) continue;
    if (!_candidates[i].onList) _finish(_candidates[i].text);
    return;
  }
}

void ArticlePicker::_finish(std::string text) {
  _result = std::move(text);
  response(Gtk::RESPONSE_ACCEPT);
}

Task<std::optional<std::string>> chooseArticle(Gtk::Widget& from,
                                               std::vector<std::string> suggestions,
                                               ValueList items, std::string search) {
  auto picker = std::make_unique<ArticlePicker>(languageOf(from), suggestions, items, search);
  attachDialog(*picker, from);
  picker->set_default_size(kWidth, halfScreenHeight(from));
  picker->show_all();
  picker->search().grab_focus();
  picker->search().set_position(-1);
  const int response = co_await DialogResponse::wait(G_OBJECT(picker->gobj()));
  std::optional<std::string> result;
  if (response == Gtk::RESPONSE_ACCEPT) result = picker->result();
  co_return result;
}

}  // namespace pelmora
