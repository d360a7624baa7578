// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/home/entry_grid.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>

#include <algorithm>

#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/control_name.h"

namespace pelmora {

EntryGrid::EntryGrid(PelmoraApp& app) : _app(app), _cardHeight(EntryCard::cardHeight(1.0)) {
  nameControl(*this, "entry-grid");
  // The cards take the focus; the scrolling area around them is no stop of its own.
  set_can_focus(false);
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_vexpand(true);
  set_hexpand(true);
  nameControl(_layout, "entry-grid-cards");
  _layout.set_can_focus(false);
  add(_layout);
  _layout.show();
  _layout.allocated = [this](int width) {
    _allocating = true;
    if (width != _width) {
      _width = width;
      _relayout();
    } else {
      for (const auto& [index, card] : _live) _place(*card, index);
    }
    _allocating = false;
  };
  get_vadjustment()->signal_value_changed().connect([this] { _queueRefresh(); });
  get_vadjustment()->signal_changed().connect([this] { _queueRefresh(); });
  // Until GTK hands out the real size, the screen's size stands in for it, so that the first
  // frame already shows a full page of cards.
  if (auto screen = Gdk::Screen::get_default()) {
    _width = std::min(screen->get_width(), 1280) - 280;
  }
}

EntryGrid::~EntryGrid() {
  _refreshIdle.disconnect();
}

void EntryGrid::CardLayout::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Layout::on_size_allocate(allocation);
  if (allocated) allocated(allocation.get_width());
}

void EntryGrid::_queueRefresh() {
  if (!_allocating) {
    _refresh();
    return;
  }
  // Creating or showing cards now would ask for another layout in the middle of this one.
  if (!_refreshIdle.connected()) {
    _refreshIdle = Glib::signal_idle().connect(
        [this] {
          _refresh();
          return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
  }
}

int EntryGrid::columnsFor(int width) {
  const int inner = std::max(0, width - 2 * padding);
  return std::max(1, (inner + spacing + maxColumnWidth + spacing - 1) / (maxColumnWidth + spacing));
}

void EntryGrid::setEntries(std::vector<HomeEntry> entries) {
  _entries = std::move(entries);
  // Cards past the new end go back to the pool; the others show their new entry.
  for (auto it = _live.begin(); it != _live.end();) {
    if (it->first >= _entries.size()) {
      it->second->hide();
      _free.push_back(it->second);
      it = _live.erase(it);
    } else {
      _bind(*it->second, it->first);
      ++it;
    }
  }
  _relayout();
}

void EntryGrid::setBusy(bool busy) {
  _busy = busy;
  for (const auto& [index, card] : _live) card->setBusy(busy);
}

void EntryGrid::setTextScale(double textScale) {
  const int height = EntryCard::cardHeight(textScale);
  if (height == _cardHeight) return;
  _cardHeight = height;
  _relayout();
}

EntryCard* EntryGrid::cardAt(std::size_t index) const {
  auto found = _live.find(index);
  return found == _live.end() ? nullptr : found->second;
}

void EntryGrid::_relayout() {
  Geometry geometry;
  geometry.columns = columnsFor(_width);
  const int inner = std::max(0, _width - 2 * padding);
  geometry.columnWidth = std::min(
      maxColumnWidth, std::max(1, (inner - spacing * (geometry.columns - 1)) / geometry.columns));
  geometry.rowHeight = _cardHeight;
  _geometry = geometry;
  const std::size_t rows = (_entries.size() + geometry.columns - 1) / geometry.columns;
  const int height = rows == 0 ? 0
                               : padding / 2 + static_cast<int>(rows) * (_cardHeight + spacing) -
                                     spacing + bottomPadding;
  _layout.set_size(std::max(1, _width), std::max(1, height));
  for (const auto& [index, card] : _live) _place(*card, index);
  _queueRefresh();
}

void EntryGrid::_refresh() {
  const auto adjustment = get_vadjustment();
  const double top = adjustment->get_value();
  double viewHeight = adjustment->get_page_size();
  if (viewHeight < 1) {
    auto screen = Gdk::Screen::get_default();
    viewHeight = screen ? std::min(screen->get_height(), 800) : 800;
  }
  const int pitch = _cardHeight + spacing;
  // One screen above and below stays bound, so that ordinary scrolling finds cards ready.
  const double from = top - viewHeight - padding / 2.0;
  const double to = top + 2 * viewHeight;
  const long firstRow = std::max(0L, static_cast<long>(from / pitch));
  const long lastRow = std::max(0L, static_cast<long>(to / pitch));
  const std::size_t columns = _geometry.columns;
  const std::size_t first = std::min(_entries.size(), firstRow * columns);
  const std::size_t end = std::min(_entries.size(), (lastRow + 1) * columns);

  for (auto it = _live.begin(); it != _live.end();) {
    if (it->first < first || it->first >= end) {
      it->second->hide();
      _free.push_back(it->second);
      it = _live.erase(it);
    } else {
      ++it;
    }
  }
  for (std::size_t index = first; index < end; ++index) {
    if (_live.contains(index)) continue;
    EntryCard& card = _takeCard();
    _live.emplace(index, &card);
    _bind(card, index);
    _place(card, index);
    card.show();
  }
}

void EntryGrid::_bind(EntryCard& card, std::size_t index) {
  card.bind(_entries[index], _app.controller().notebook());
  card.setBusy(_busy);
  ++_binds;
}

EntryCard& EntryGrid::_takeCard() {
  if (!_free.empty()) {
    EntryCard* card = _free.back();
    _free.pop_back();
    return *card;
  }
  auto card = std::make_unique<EntryCard>(_app);
  EntryCard* raw = card.get();
  raw->signalOpen().connect([this, raw] {
    for (const auto& [index, live] : _live) {
      if (live == raw) {
        // Opening may replace the list; hand over a copy.
        const HomeEntry entry = _entries[index];
        _open.emit(entry);
        return;
      }
    }
  });
  // Tabbing onto a card scrolls it into view. GTK's own focus scrolling would use the card's
  // last allocation, which is stale right after the card was moved for another entry.
  raw->signal_focus_in_event().connect([this, raw](GdkEventFocus*) {
    for (const auto& [index, live] : _live) {
      if (live == raw) {
        _scrollTo(index);
        break;
      }
    }
    return false;
  });
  _layout.put(*raw, 0, 0);
  _cards.push_back(std::move(card));
  return *raw;
}

void EntryGrid::_place(EntryCard& card, std::size_t index) {
  const int column = static_cast<int>(index % _geometry.columns);
  const int row = static_cast<int>(index / _geometry.columns);
  const int x = padding + column * (_geometry.columnWidth + spacing);
  const int y = padding / 2 + row * (_cardHeight + spacing);
  if (_allocating) {
    // The layout's own pass placed the card where it was; this one has the new geometry.
    Gtk::Allocation allocation(x, y, _geometry.columnWidth, _cardHeight);
    card.size_allocate(allocation);
    return;
  }
  card.set_size_request(_geometry.columnWidth, _cardHeight);
  _layout.move(card, x, y);
}

std::optional<std::size_t> EntryGrid::_focusedIndex() const {
  for (const auto& [index, card] : _live) {
    if (card->is_focus()) return index;
  }
  return std::nullopt;
}

void EntryGrid::_scrollTo(std::size_t index) {
  const auto adjustment = get_vadjustment();
  const int row = static_cast<int>(index / _geometry.columns);
  const double top = padding / 2.0 + row * (_cardHeight + spacing);
  const double bottom = top + _cardHeight;
  const double view = adjustment->get_page_size();
  double value = adjustment->get_value();
  if (top < value) {
    value = top - padding / 2.0;
  } else if (bottom > value + view) {
    value = bottom - view + spacing;
  }
  adjustment->set_value(
      std::clamp(value, adjustment->get_lower(),
                 std::max(adjustment->get_lower(), adjustment->get_upper() - view)));
  _refresh();
}

bool EntryGrid::on_key_press_event(GdkEventKey* event) {
  const std::optional<std::size_t> focused = _focusedIndex();
  if (!focused || _entries.empty() ||
      (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK))) {
    return Gtk::ScrolledWindow::on_key_press_event(event);
  }
  const long columns = _geometry.columns;
  const long view = static_cast<long>(get_vadjustment()->get_page_size());
  const long pageRows = std::max(1L, view / (_cardHeight + spacing));
  const long last = static_cast<long>(_entries.size()) - 1;
  long target = static_cast<long>(*focused);
  switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      target -= 1;
      break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      target += 1;
      break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      target -= columns;
      break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      target += columns;
      break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      target -= pageRows * columns;
      break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      target += pageRows * columns;
      break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      target = 0;
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      target = last;
      break;
    default:
      return Gtk::ScrolledWindow::on_key_press_event(event);
  }
  // Up from the first row or down from the last stays put rather than leaving the grid.
  target = std::clamp(target, 0L, last);
  _scrollTo(static_cast<std::size_t>(target));
  if (EntryCard* card = cardAt(static_cast<std::size_t>(target))) card->grab_focus();
  return true;
}

}  // namespace pelmora
