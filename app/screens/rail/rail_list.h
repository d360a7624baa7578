// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/layout.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/screens/home/home_entry.h"
#include "app/screens/rail/rail_card.h"

namespace pelmora {

class PelmoraApp;

// The edge bar's scrolling list: a block of controls at the top, one card per entry, and a block
// at the bottom, in one column. Only the cards near the visible part exist: scrolling binds
// cards of a small pool again, and a new list of entries rebinds only the cards on show, so a
// notebook of any size costs the same to show and to search. `app` must outlive the list.
// Main thread only.
class RailList : public Gtk::ScrolledWindow {
 public:
  static constexpr int spacing = 8;
  static constexpr int padding = 12;

  RailList(PelmoraApp& app, Gtk::Widget& top, Gtk::Widget& bottom);
  ~RailList() override;

  void setEntries(std::vector<HomeEntry> entries);
  const std::vector<HomeEntry>& entries() const { return _entries; }
  sigc::signal<void(const HomeEntry&)>& signalOpen() { return _open; }

  // The card showing entry `index`, or null while it is not near the visible part.
  RailCard* cardAt(std::size_t index) const;
  std::size_t cardsCreated() const { return _cards.size(); }

 private:
  class Column : public Gtk::Layout {
   public:
    std::function<void(int width)> allocated;

   protected:
    void on_size_allocate(Gtk::Allocation& allocation) override;
  };

  void _queueRelayout();
  void _relayout(int width);
  void _refresh();
  RailCard& _takeCard();
  int _cardY(std::size_t index) const;

  PelmoraApp& _app;
  Gtk::Widget& _top;
  Gtk::Widget& _bottom;
  Column _column;
  std::vector<HomeEntry> _entries;
  std::vector<std::unique_ptr<RailCard>> _cards;
  std::vector<RailCard*> _free;
  std::map<std::size_t, RailCard*> _live;
  int _width = 0;
  int _topHeight = 0;
  int _allocatedWidth = 0;
  sigc::connection _relayoutIdle;
  sigc::signal<void(const HomeEntry&)> _open;
};

}  // namespace pelmora
