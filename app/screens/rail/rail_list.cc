// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/rail/rail_list.h"

#include <glibmm/main.h>

#include <algorithm>

namespace pelmora {
namespace {

constexpr int kStep = RailCard::height + RailList::spacing;

}  // namespace

void RailList::Column::on_size_allocate(Gtk::Allocation& allocation) {
  if (allocated) allocated(allocation.get_width());
  Gtk::Layout::on_size_allocate(allocation);
}

RailList::RailList(PelmoraApp& app, Gtk::Widget& top, Gtk::Widget& bottom)
    : _app(app), _top(top), _bottom(bottom) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_can_focus(false);
  _column.set_can_focus(false);
  set_vexpand(true);
  _column.put(_top, padding, padding);
  _column.put(_bottom, padding, padding);
  // Cards are placed and bound on the next turn of the loop, not while GTK hands out sizes.
  _column.allocated = [this](int width) {
    _allocatedWidth = width;
    if (width != _width) _queueRelayout();
  };
  _top.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    if (allocation.get_height() != _topHeight) _queueRelayout();
  });
  get_vadjustment()->signal_value_changed().connect([this] { _refresh(); });
  add(_column);
  _column.show();
}

RailList::~RailList() {
  _column.allocated = nullptr;
  _relayoutIdle.disconnect();
}

void RailList::_queueRelayout() {
  if (_relayoutIdle.connected()) return;
  _relayoutIdle = Glib::signal_idle().connect(
      [this] {
        _relayout(_allocatedWidth);
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

int RailList::_cardY(std::size_t index) const {
  return padding + _topHeight + spacing + static_cast<int>(index) * kStep;
}

void RailList::setEntries(std::vector<HomeEntry> entries) {
  _entries = std::move(entries);
  // Cards of entries that are gone go back to the pool; the ones on show are bound again.
  for (auto it = _live.begin(); it != _live.end();) {
    if (it->first >= _entries.size()) {
      it->second->hide();
      _free.push_back(it->second);
      it = _live.erase(it);
    } else {
      it->second->bind(_entries[it->first]);
      ++it;
    }
  }
  _relayout(_allocatedWidth);
}

void RailList::_relayout(int width) {
  if (width <= 0) return;
  _width = width;
  const int inner = std::max(1, width - 2 * padding);
  int minimum = 0;
  int natural = 0;
  _top.get_preferred_height_for_width(inner, minimum, natural);
  _topHeight = natural;
  _top.set_size_request(inner, -1);
  int bottomMin = 0;
  int bottomNatural = 0;
  _bottom.get_preferred_height_for_width(inner, bottomMin, bottomNatural);
  const int listEnd = _cardY(_entries.size());
  _column.move(_bottom, padding, listEnd);
  _column.set_size(width, listEnd + bottomNatural + padding);
  for (auto& [index, card] : _live) {
    card->set_size_request(inner, RailCard::height);
    _column.move(*card, padding, _cardY(index));
  }
  _refresh();
}

void RailList::_refresh() {
  if (_width <= 0) return;
  const auto adjustment = get_vadjustment();
  const int viewTop = static_cast<int>(adjustment->get_value());
  const int viewHeight =
      std::max(static_cast<int>(adjustment->get_page_size()), get_allocated_height());
  // One screen of cards above and below what shows, so that scrolling finds them bound.
  const int from = viewTop - viewHeight;
  const int to = viewTop + 2 * std::max(viewHeight, kStep);
  const int first = _cardY(0);
  std::size_t begin = 0;
  if (from > first) begin = static_cast<std::size_t>((from - first) / kStep);
  std::size_t end = to > first ? static_cast<std::size_t>((to - first) / kStep + 1) : 0;
  end = std::min(end, _entries.size());
  begin = std::min(begin, end);
  for (auto it = _live.begin(); it != _live.end();) {
    if (it->first < begin || it->first >= end) {
      // A card that has the keyboard stays, so that the focus is not lost while scrolling.
      if (it->second->has_focus()) {
        ++it;
        continue;
      }
      it->second->hide();
      _free.push_back(it->second);
      it = _live.erase(it);
    } else {
      ++it;
    }
  }
  const int inner = std::max(1, _width - 2 * padding);
  for (std::size_t i = begin; i < end; ++i) {
    if (_live.count(i)) continue;
    RailCard& card = _takeCard();
    card.bind(_entries[i]);
    card.set_size_request(inner, RailCard::height);
    _column.move(card, padding, _cardY(i));
    card.show();
    _live[i] = &card;
  }
}

RailCard& RailList::_takeCard() {
  if (!_free.empty()) {
    RailCard* card = _free.back();
    _free.pop_back();
    return *card;
  }
  auto card = std::make_unique<RailCard>(_app);
  RailCard* raw = card.get();
  raw->signalOpen().connect([this, raw] {
    for (const auto& [index, live] : _live) {
      if (live == raw && index < _entries.size()) {
        const HomeEntry entry = _entries[index];
        _open.emit(entry);
        return;
      }
    }
  });
  _column.put(*raw, padding, 0);
  _cards.push_back(std::move(card));
  return *raw;
}

RailCard* RailList::cardAt(std::size_t index) const {
  auto it = _live.find(index);
  return it == _live.end() ? nullptr : it->second;
}

}  // namespace pelmora
