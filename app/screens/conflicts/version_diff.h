// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "app/screens/conflicts/conflict_version.h"

namespace pelmora {

// A byte range [begin, end) inside one line of a text.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// A line of a text that another version does not have as it stands. `words` are the ranges
// inside the line that changed, when the other version has a line in its place that is similar
// enough to compare word by word; a line that is new or rewritten as a whole has none.
struct ChangedLine {
  std::size_t line = 0;
  std::vector<ByteRange> words;

  friend bool operator==(const ChangedLine&, const ChangedLine&) = default;
};

// The changed lines of one text, in line order. Lines are the parts between "\n".
using TextMarks = std::vector<ChangedLine>;

// What one version holds that differs from at least one other version: each text field by line
// and by word, the tags, ingredients and attachments by position in the version's own list
// (`tags`, `ingredients` by line, `attachments` by index), and whether each single field differs.
struct VersionMarks {
  TextMarks title;
  TextMarks preview;
  TextMarks settings;
  TextMarks ingredients;
  std::vector<std::size_t> tags;
  std::vector<std::size_t> attachments;
  bool modified = false;
  bool section = false;
  bool done = false;
  bool store = false;
  bool subject = false;
  bool favorite = false;
  bool yield = false;
  bool dueDate = false;
  bool codeLanguage = false;
  bool flag = false;

  friend bool operator==(const VersionMarks&, const VersionMarks&) = default;
};

// The marks of every version (same order as `versions`): each version is compared with each other
// one that holds data of the same kind, and a part is marked when it differs from any of them.
// Deleted versions are compared with nothing and get no marks, and neither does a version that is
// the only one with data: "Deleted" on the other card says everything. Pure; any thread. The
// work grows with the size of the texts and how much they differ; a stretch of text that differs
// wholesale beyond a bounded amount of work is marked as a whole rather than word by word.
std::vector<VersionMarks> compareVersions(const std::vector<ConflictVersion>& versions);

// The changed lines of `a` against `b` and of `b` against `a`. Pure; any thread.
std::pair<TextMarks, TextMarks> compareTexts(std::string_view a, std::string_view b);

// The bytes of text that comparing `versions` reads, to choose between comparing at once and on
// a worker.
std::size_t comparisonSize(const std::vector<ConflictVersion>& versions);

}  // namespace pelmora
