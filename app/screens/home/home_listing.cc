// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/home/home_listing.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "app/models/entry_helpers.h"
#include "app/models/sections.h"
#include "app/models/text_utils.h"

namespace pelmora {
namespace {

bool hasTag(const ValueMap& data, std::string_view tag) {
  const Value* tags = data.find("tags");
  const ValueList* list = tags ? tags->ifList() : nullptr;
  if (!list) return false;
  return std::any_of(list->begin(), list->end(), [tag](const Value& value) {
    const std::string* text = value.ifString();
    return text && *text == tag;
  });
}

bool sectionVisible(std::string_view section, const std::vector<std::string>& visibleSections) {
  if (!isSectionName(section)) return true;
  const std::string category = sectionCategory(section);
  return std::find(visibleSections.begin(), visibleSections.end(), category) !=
         visibleSections.end();
}

// The revision whose data a listed entry shows: a deletion that conflicts with an edit shows
// the edit, so that the user sees what would be lost.
RevisionPtr shownRevision(const Notebook& notebook, const RevisionPtr& current) {
  if (!current->deleted()) return current;
  for (const RevisionPtr& head : notebook.heads(current->key())) {
    if (!head->deleted()) return head;
  }
  return nullptr;
}

}  // namespace

void HomeListing::update(const Notebook& notebook, const std::vector<std::string>& visibleSections,
                         bool showCompleted) {
  const std::vector<std::string> conflictList = notebook.conflicts();
  const std::unordered_set<std::string> conflicts(conflictList.begin(), conflictList.end());

  decltype(_searchCache) searchCache;
  std::vector<Row> rows;
  std::set<std::string> tags;
  std::set<std::string> subjects;
  _counts.clear();
  for (const RevisionPtr& current : notebook.items()) {
    RevisionPtr shown = shownRevision(notebook, current);
    if (!shown) continue;
    const ValueMap& data = shown->data().asMap();
    const std::string& section = textField(data, "section");
    if (!sectionVisible(section, visibleSections)) continue;

    Row row;
    row.entry = HomeEntry{current, shown, conflicts.contains(current->key())};
    row.category = sectionCategory(section);
    row.hidden = !showCompleted && !row.entry.conflicted &&
                 (section == "task" || section == "homework" || section == "idea") &&
                 flagField(data, "done");
    if (auto cached = _searchCache.find(shown.get()); cached != _searchCache.end()) {
      row.searchText = std::move(cached->second.second);
      searchCache.emplace(shown.get(), std::pair(shown, *row.searchText));
    }

    ++_counts[row.category];
    if (section == "recipe") {
      if (const ValueList* list = data.find("tags") ? data.find("tags")->ifList() : nullptr) {
        for (const Value& tag : *list) {
          if (const std::string* text = tag.ifString()) tags.insert(*text);
        }
      }
    } else if (section == "homework") {
      const std::string& subject = textField(data, "subject");
      if (!subject.empty()) subjects.insert(subject);
    }
    rows.push_back(std::move(row));
  }

  _visibleSections = visibleSections;
  _rows = std::move(rows);
  _searchCache = std::move(searchCache);
  _visible.clear();
  _visible.reserve(_rows.size());
  for (const Row& row : _rows) _visible.push_back(row.entry);
  _recipeTags.assign(tags.begin(), tags.end());
  _homeworkSubjects.assign(subjects.begin(), subjects.end());
}

std::vector<HomeEntry> HomeListing::shown(const HomeFilters& filters) const {
  const bool all = filters.section == "all";
  const bool recipes = filters.section == "recipe";
  const bool homework = filters.section == "homework";
  const std::string query = lowerCase(filters.query);
  if (!query.empty()) _makeSearchTexts();
  std::vector<HomeEntry> result;
  for (const Row& row : _rows) {
    if (row.hidden) continue;
    if (!all && row.category != filters.section) continue;
    const ValueMap& data = row.entry.data();
    if (recipes && filters.favoritesOnly && !flagField(data, "favorite")) continue;
    if (recipes && filters.tagFilter && !hasTag(data, *filters.tagFilter)) continue;
    if (homework && filters.subjectFilter && textField(data, "subject") != *filters.subjectFilter) {
      continue;
    }
    if (!query.empty() && row.searchText->find(query) == std::string::npos) continue;
    result.push_back(row.entry);
  }
  if (homework) {
    // Open work first, then what is due soonest; work without a date comes last.
    auto dueDate = [](const HomeEntry& entry) -> std::string_view {
      const std::string& due = textField(entry.data(), "dueDate");
      return due.empty() ? std::string_view("9999-12-31") : std::string_view(due);
    };
    std::stable_sort(result.begin(), result.end(), [&](const HomeEntry& a, const HomeEntry& b) {
      const bool aDone = flagField(a.data(), "done");
      const bool bDone = flagField(b.data(), "done");
      if (aDone != bDone) return !aDone;
      return dueDate(a) < dueDate(b);
    });
  }
  return result;
}

void HomeListing::_makeSearchTexts() const {
  for (Row& row : _rows) {
    if (row.searchText) continue;
    const RevisionPtr& shown = row.entry.shown;
    row.searchText = lowerCase(entrySearchText(shown->data().asMap()));
    _searchCache.emplace(shown.get(), std::pair(shown, *row.searchText));
  }
}

std::size_t HomeListing::count(std::string_view category) const {
  if (category == "all") return _rows.size();
  auto found = _counts.find(category);
  return found == _counts.end() ? 0 : found->second;
}

HomeFilters HomeListing::settle(HomeFilters filters) const {
  if (filters.section != "all" && !sectionVisible(filters.section, _visibleSections)) {
    filters.section = _visibleSections.empty() ? std::string("all") : _visibleSections.front();
    filters.tagFilter.reset();
    filters.subjectFilter.reset();
    filters.favoritesOnly = false;
  }
  if (filters.tagFilter &&
      !std::binary_search(_recipeTags.begin(), _recipeTags.end(), *filters.tagFilter)) {
    filters.tagFilter.reset();
  }
  if (filters.subjectFilter &&
      !std::binary_search(_homeworkSubjects.begin(), _homeworkSubjects.end(),
                          *filters.subjectFilter)) {
    filters.subjectFilter.reset();
  }
  return filters;
}

}  // namespace pelmora
