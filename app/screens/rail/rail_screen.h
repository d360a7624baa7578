// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <memory>
#include <string>

#include "app/desktop/desktop_controller.h"
#include "app/screens/home/home_listing.h"
#include "app/screens/rail/rail_list.h"
#include "app/widgets/brand_mark.h"
#include "app/widgets/sync_button.h"
#include "app/widgets/sync_status.h"
#include "toolkit/clock.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

class NotesController;
class PelmoraApp;

// What the edge bar's view shows. Collapsed (the bar narrower than 220 or not expanded): three
// buttons, to the main window, a new entry and expanding. Expanded: the brand and the sync and
// window buttons above a list with "New entry", the search over the entries (the home screen's
// search rules), the sync status, the busy bar, hints to a failed sync and to conflicts, one card
// per matching entry and "Quit pelmora", which asks first.
//
// Entries are never edited here: "New entry", Ctrl+N and the cards go through the desktop
// controller's onOpen (the main window opens them), and only while the notes controller is ready
// and not busy. Escape collapses the bar. The screen follows both controllers on every
// notification. `app`, `controller` and `desktop` must outlive it. Main thread only.
class RailScreen : public Gtk::EventBox {
 public:
  static constexpr int expandedFrom = 220;

  RailScreen(PelmoraApp& app, NotesController& controller, DesktopController& desktop);
  ~RailScreen() override;

  bool expandedLayout() const { return _expandedLayout; }
  const std::string& query() const { return _query; }
  RailList& list() { return _list; }
  bool canOpen() const;

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;
  void on_map() override;

 private:
  void _buildCollapsed();
  void _buildExpanded();
  void _rebuild();
  void _updateState();
  void _applyLayout();
  void _updateChevrons();
  bool _onKey(GdkEventKey* event);
  void _newEntry();
  Task<void> _quit();

  PelmoraApp& _app;
  NotesController& _controller;
  DesktopController& _desktop;
  std::string _query;
  HomeListing _listing;
  std::size_t _listedRevisions = static_cast<std::size_t>(-1);
  RevisionPtr _listedLast;
  std::vector<std::string> _listedSections;
  bool _expandedLayout = false;
  int _width = 0;

  Gtk::Stack _stack;

  // Collapsed.
  Gtk::ScrolledWindow _collapsedScroll;
  Gtk::Box _collapsed{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Button _openApp;
  BrandMark _smallMark{28};
  Gtk::Button _newIcon;
  Gtk::Button _expand;

  // Expanded.
  Gtk::Box _expanded{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box _header{Gtk::ORIENTATION_HORIZONTAL, 8};
  BrandMark _mark{32};
  Gtk::Label _name;
  std::unique_ptr<SyncButton> _sync;
  Gtk::Button _openMain;
  Gtk::Button _collapse;
  Gtk::Box _top{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Button _newEntryButton;
  Gtk::Entry _search;
  SyncStatus _status;
  Gtk::ProgressBar _busy;
  Gtk::Button _reviewSync;
  Gtk::Button _reviewConflicts;
  Gtk::Label _empty;
  Gtk::Box _bottom{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Button _quitButton;
  RailList _list;

  std::unique_ptr<Timer> _pulse;
  sigc::connection _layoutIdle;
  sigc::connection _keyConnection;
  Subscription _dataListener;
  Subscription _controllerListener;
  Subscription _desktopListener;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
