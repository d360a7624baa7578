// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/models/notebook.h"
#include "app/screens/home/home_entry.h"

namespace pelmora {

// What the user chose on the home screen: a section name or "all", the search text and the
// recipe and homework filters.
struct HomeFilters {
  std::string section = "all";
  std::string query;
  std::optional<std::string> tagFilter;
  std::optional<std::string> subjectFilter;
  bool favoritesOnly = false;

  friend bool operator==(const HomeFilters&, const HomeFilters&) = default;
};

// The home screen's list rules over one notebook snapshot. `update` takes a new snapshot and
// the device's choices. Each entry's lower-cased search text is made by the first `shown` that
// searches, not by `update`, so that a start or a change is not held up by texts nobody may
// search; later searches only filter. Search texts are cached by revision, so a new snapshot
// recomputes them only for entries that changed. Nothing here refers back to the notebook: the
// listing holds the revisions it lists. A plain value; one thread at a time (`shown` fills the
// search texts, so not even const calls may overlap).
class HomeListing {
 public:
  // Lists the entries of `notebook` whose section is visible on this device (`visibleSections`
  // as the controller gives them), hiding completed tasks, homework and ideas that are not in
  // conflict unless `showCompleted`.
  void update(const Notebook& notebook, const std::vector<std::string>& visibleSections,
              bool showCompleted);

  // Every entry whose section is visible, newest change first (completed ones included).
  const std::vector<HomeEntry>& visible() const { return _visible; }
  // The entries the grid shows for `filters`, in their order.
  std::vector<HomeEntry> shown(const HomeFilters& filters) const;
  // The number of visible entries of a section category; "all" counts every visible entry.
  std::size_t count(std::string_view category) const;
  // Distinct tags of the visible recipes and distinct non-empty subjects of the visible
  // homework, each sorted.
  const std::vector<std::string>& recipeTags() const { return _recipeTags; }
  const std::vector<std::string>& homeworkSubjects() const { return _homeworkSubjects; }

  // `filters` made valid for this listing: a section that is neither "all" nor visible becomes
  // the first visible section (and the filters are dropped), and a tag or subject that no
  // visible entry carries any more is cleared.
  HomeFilters settle(HomeFilters filters) const;

 private:
  struct Row {
    HomeEntry entry;
    std::string category;
    bool hidden = false;                    // completed and not shown by the preference
    std::optional<std::string> searchText;  // made by the first search
  };

  void _makeSearchTexts() const;

  std::vector<std::string> _visibleSections;
  std::vector<HomeEntry> _visible;
  mutable std::vector<Row> _rows;
  std::map<std::string, std::size_t, std::less<>> _counts;
  std::vector<std::string> _recipeTags;
  std::vector<std::string> _homeworkSubjects;
  // Lower-cased search texts of the previous snapshot, by the shown revision they came from.
  mutable std::unordered_map<const Revision*, std::pair<RevisionPtr, std::string>> _searchCache;
};

}  // namespace pelmora
