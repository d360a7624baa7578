// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/layout.h>
#include <gtkmm/scrolledwindow.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/screens/home/entry_card.h"
#include "app/screens/home/home_entry.h"

namespace pelmora {

class PelmoraApp;

// The home screen's cards in a scrolling grid of columns at most 440 wide, 12 apart both ways.
// Only the cards near the visible area exist: scrolling and resizing bind cards of a small pool
// again instead of creating widgets, and a new list of entries rebinds only the cards on show,
// so a list of any length costs the same to show and to filter. Cards take the focus with Tab;
// the arrow, Page, Home and End keys move it through the whole list, scrolling as they go.
// Pictures come from the controller's current notebook. `app` must outlive the grid.
// Main thread only.
class EntryGrid : public Gtk::ScrolledWindow {
 public:
  static constexpr int maxColumnWidth = 440;
  static constexpr int spacing = 12;
  static constexpr int padding = 24;
  // Room below the last row, so that the floating button covers no card.
  static constexpr int bottomPadding = 96;

  explicit EntryGrid(PelmoraApp& app);
  ~EntryGrid() override;

  // Shows `entries` in this order.
  void setEntries(std::vector<HomeEntry> entries);
  const std::vector<HomeEntry>& entries() const { return _entries; }
  // The idea check boxes are disabled while the controller is busy.
  void setBusy(bool busy);
  // Card height follows the text scale (1 for the default text size).
  void setTextScale(double textScale);

  // A card was clicked or activated with the keyboard.
  sigc::signal<void(const HomeEntry&)>& signalOpen() { return _open; }

  // The number of columns for a grid `width` wide (padding included).
  static int columnsFor(int width);
  // The card showing entry `index`, or null while that entry is not near the visible area.
  EntryCard* cardAt(std::size_t index) const;
  // Cards that exist (bound or pooled), and how often a card was bound; for tests and profiling.
  std::size_t cardsCreated() const { return _cards.size(); }
  std::size_t bindCount() const { return _binds; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  // Lays the cards out itself while GTK hands out sizes, so that a new width never asks for
  // another layout in the middle of this one (which an offscreen first frame cannot wait for).
  class CardLayout : public Gtk::Layout {
   public:
    std::function<void(int width)> allocated;

   protected:
    void on_size_allocate(Gtk::Allocation& allocation) override;
  };

  struct Geometry {
    int columns = 1;
    int columnWidth = maxColumnWidth;
    int rowHeight = 0;
  };

  // Also runs while GTK hands out sizes, when cards are placed but none is created.
  void _relayout();
  void _refresh();
  void _queueRefresh();
  void _bind(EntryCard& card, std::size_t index);
  EntryCard& _takeCard();
  void _release(std::size_t index);
  void _place(EntryCard& card, std::size_t index);
  void _scrollTo(std::size_t index);
  std::optional<std::size_t> _focusedIndex() const;

  PelmoraApp& _app;
  CardLayout _layout;
  std::vector<HomeEntry> _entries;
  std::vector<std::unique_ptr<EntryCard>> _cards;
  std::vector<EntryCard*> _free;
  std::map<std::size_t, EntryCard*> _live;  // entry index → its card
  Geometry _geometry;
  int _width = 0;
  int _cardHeight;
  bool _busy = false;
  bool _allocating = false;
  sigc::connection _refreshIdle;
  std::size_t _binds = 0;
  sigc::signal<void(const HomeEntry&)> _open;
};

}  // namespace pelmora
