// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <string>
#include <vector>

#include "app/screens/home/entry_grid.h"
#include "app/screens/home/home_listing.h"
#include "app/widgets/brand.h"
#include "app/widgets/brand_mark.h"
#include "app/widgets/sync_button.h"
#include "app/widgets/sync_progress_view.h"
#include "app/widgets/sync_status.h"
#include "toolkit/clock.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

class PelmoraApp;

// The main window's first screen: the notebook's entries as cards with a section chooser, search
// and filters, the load-error and conflict banners, the sync controls and the ways to a new
// entry, an entry's editor, the conflicts and the settings screen. It changes data only through
// the notes controller and opens screens only through the window's EditorNavigation.
//
// The list is rebuilt when the controller's data listeners fire; sync progress reaches only the
// progress line and the sync widgets, so a running sync leaves the cards alone. A keystroke in the
// search field filters the listing without rebuilding it. The layout follows the screen's size:
// a navigation panel from 960 wide (with its lower block from 650 high), below that a row of
// section chips, or a "Category" drop-down below 600 wide in portrait.
//
// Keyboard: Tab reaches every control in reading order, the floating "New entry" button last;
// Ctrl+N (or Meta+N) starts a new entry, Ctrl+F goes to the search field and F10 opens the
// settings, while the screen is on top. `app` must outlive the screen. Main thread only.
class HomeScreen : public Gtk::Overlay {
 public:
  enum class Chooser { Panel, Chips, Menu };

  explicit HomeScreen(PelmoraApp& app);
  ~HomeScreen() override;

  const HomeFilters& filters() const { return _filters; }
  const HomeListing& listing() const { return _listing; }
  EntryGrid& grid() { return _grid; }
  Chooser chooser() const { return _chooser; }
  bool panelLowerBlockShown() const { return _panelLower.get_visible(); }

  // Stores `section` as the last section and, once that succeeded, shows it. Refused while the
  // controller is busy; a failed store leaves the section as it was.
  Task<void> chooseSection(std::string section);
  // Opens a new entry in the chosen section ("note" for all entries) when ready and not busy.
  void newEntry();
  // Opens `entry` in its editor, or the conflicts screen when it is in conflict.
  void openEntry(const HomeEntry& entry);

  // The layout for a screen of this size.
  static Chooser chooserFor(int width, int height);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  bool on_focus(Gtk::DirectionType direction) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  void _buildTopBar();
  void _buildPanel();
  void _buildBanners();
  void _buildControls();
  void _buildEmptyState();

  void _rebuild();
  void _rebuildSections();
  void _rebuildFilterChips();
  void _showSection();
  void _applyFilters();
  void _applyLayout();
  void _updateProgressLine();
  Task<void> _showDetails();
  void _retry();
  void _openSettings();
  void _toggleShowCompleted();
  bool _onKey(GdkEventKey* event);
  bool _onTop() const;

  PelmoraApp& _app;
  HomeListing _listing;
  HomeFilters _filters;
  // What the listing was made from, so that a notification that changed only the busy state
  // or the error does not list the notebook again.
  std::size_t _listedRevisions = 0;
  RevisionPtr _listedLast;
  std::vector<std::string> _listedSections;
  bool _listedShowCompleted = false;
  std::vector<std::string> _sections;  // "all" and the visible sections, as the chooser shows them
  std::vector<std::string> _chipTags;
  std::vector<std::string> _chipSubjects;
  // The layout the widgets are built in, which a main window of the default size keeps.
  Chooser _chooser = Chooser::Panel;
  int _width = 0;
  int _height = 0;
  double _textScale = 1.0;
  // Set while the screen moves its own controls, so that this is not taken for the user's choice.
  bool _updating = false;

  Gtk::Box _body{Gtk::ORIENTATION_HORIZONTAL, 0};

  // Navigation panel (wide layout).
  Gtk::ScrolledWindow _panelScroll;
  Gtk::Box _panel{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label _panelHeading;
  Gtk::Box _panelRows{Gtk::ORIENTATION_VERTICAL, 2};
  std::vector<Gtk::RadioButton*> _rowButtons;
  std::vector<Gtk::Label*> _rowCounts;
  Gtk::Box _panelLower{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Image _plant;
  Gtk::Label _panelLine;
  Gtk::Label _connectionLabel;

  // Main column.
  Gtk::Box _main{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box _topBar{Gtk::ORIENTATION_HORIZONTAL, 8};
  Brand _brand{false};
  std::unique_ptr<SyncButton> _syncButton;
  Gtk::Button _settings;
  Gtk::Box _progressSlot{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<SyncProgressView> _progressView;
  std::unique_ptr<SyncStatus> _syncStatus;
  Gtk::ProgressBar _busyLine;
  std::unique_ptr<Timer> _busyPulse;

  Gtk::Box _errorBanner{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label _errorText;
  Gtk::Button _errorDetails;
  Gtk::Button _errorRetry;
  Gtk::Box _conflictBanner{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label _conflictText;
  Gtk::Button _conflictReview;

  Gtk::Box _controls{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label _heading;
  Gtk::Label _tagline;
  Gtk::ScrolledWindow _chipScroll;
  Gtk::Box _chips{Gtk::ORIENTATION_HORIZONTAL, 6};
  std::vector<Gtk::RadioButton*> _chipButtons;
  Gtk::Box _menuRow{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label _menuLabel;
  Gtk::ComboBoxText _menu;
  Gtk::Entry _search;
  Gtk::CheckButton _showCompleted;
  Gtk::Box _filterChips{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::ScrolledWindow _filterScroll;

  EntryGrid _grid;
  Gtk::Box _empty{Gtk::ORIENTATION_VERTICAL, 12};
  BrandMark _emptyMark{112};
  Gtk::Label _emptyTitle;
  Gtk::Label _emptyLine;
  Gtk::Button _createFirst;

  Gtk::Button _newEntry;

  // The controller changed while another screen covered this one.
  bool _stale = false;
  Subscription _dataListener;
  Subscription _stackListener;
  Subscription _controllerListener;
  sigc::connection _keyConnection;
  sigc::connection _layoutIdle;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
