// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/config/rgb_color.h"
#include "app/models/revision.h"
#include "app/screens/conflicts/column_limit.h"
#include "app/screens/conflicts/conflict_version.h"
#include "app/screens/conflicts/version_diff.h"
#include "app/widgets/kit/page.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

class NotesController;
class VersionCard;

// Lists every key of the notebook whose heads disagree and shows each competing version as a card
// with the fields it holds, marking what differs from the other versions; "Use this version"
// asks for confirmation and resolves the key to that version through the notes controller.
//
// The cards are rebuilt when the conflicting keys or their heads change, or the window's
// language does; the buttons follow the controller's busy state. Comparing long texts runs on a
// worker: the cards are shown at once and get their marks when the comparison is done. A choice
// applies only to the heads shown when it was made; when they changed meanwhile nothing is
// applied and a transient message says so.
//
// Identifiers: the page "conflicts-screen"; "conflicts-intro", "conflicts-legend",
// "conflicts-empty"; for the k-th key "conflict-<k>-heading" and its cards "version-<k>-<i>" in
// the order of the key's heads (see VersionCard); the confirmation "use-version-dialog".
// `controller` must outlive the screen. Main thread only.
class ConflictsScreen : public Page {
 public:
  // Texts no longer than this in all are compared at once; longer ones on a worker.
  static constexpr std::size_t inlineComparisonBytes = 8192;

  explicit ConflictsScreen(NotesController& controller);
  ~ConflictsScreen() override;

  // The cards shown, key by key, in order.
  std::vector<VersionCard*> cards() const;
  // Whether a comparison is still running for the cards shown.
  bool comparing() const { return _comparing; }
  // How many times the cards were built, for telling a rebuild from an update.
  std::size_t builds() const { return _builds; }

  // Asks whether to use `chosen` for `key` and, when confirmed, resolves the key to it against
  // the heads of this moment.
  Task<void> choose(std::string key, RevisionPtr chosen);

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;
  void on_style_updated() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct Group {
    std::string key;
    std::vector<RevisionPtr> heads;
    Gtk::Grid* grid = nullptr;
    std::vector<VersionCard*> cards;
    std::vector<VersionMarks> marks;
  };
  // What the cards were built from: the language and each conflicting key with its head ids.
  using Shown =
      std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>;

  Shown _current() const;
  void _refresh();
  void _rebuild();
  void _updateBusy();
  void _arrange();
  // How many cards stand side by side on a screen `width` wide.
  static int _columnsFor(int width);
  void _applyMarks();
  Task<void> _compare(std::uint64_t generation, std::vector<std::vector<ConflictVersion>> versions);

  NotesController& _controller;
  ColumnLimit _limit;
  Gtk::Box _column{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Label _intro;
  Gtk::Label _legend;
  Gtk::Label _empty;
  Gtk::Box _groupsBox{Gtk::ORIENTATION_VERTICAL, 24};
  std::vector<Group> _groups;
  std::optional<Shown> _shown;
  std::uint64_t _generation = 0;
  std::size_t _builds = 0;
  bool _comparing = false;
  // The marker colours the marks were last laid in; none until they are laid.
  std::optional<std::pair<RgbColor, RgbColor>> _lastMarkers;
  int _columns = 1;
  sigc::connection _arrangeIdle;
  Subscription _dataListener;
  Subscription _listener;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
