// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/clock.h"
#include "toolkit/task.h"

namespace pelmora {

// A recipe recognised in plain text: the title, the servings line, the ingredient lines and the
// preparation, as the entry editor takes them over, and the whole text it came from.
struct RecipeText {
  static constexpr std::size_t maxFileBytes = 200'000;
  static constexpr std::size_t maxCharacters = 200'000;  // code points handed to parse()
  static constexpr std::size_t maxLines = 2'000;
  static constexpr std::size_t maxTitleCharacters = 120;
  static constexpr std::chrono::seconds readLimit{30};

  std::string source;
  std::string title;
  std::string preparation;  // lines joined with line feeds
  std::string servings;
  std::vector<std::string> ingredients;

  // Splits `text` into lines and sorts them under the ingredient and preparation headings it
  // recognises. Throws a format Failure: "Invalid UTF-8" for text that is not valid UTF-8
  // (without NUL), "Recognized text exceeds limit" above maxCharacters, "No readable recipe text"
  // without any non-blank line or above maxLines. Pure, any thread.
  static RecipeText parse(std::string_view text);

  // Whether `line` reads as a servings line ("Servings: 4", "für 4 Personen"): one of the
  // servings words at its start, in any letter case, not followed by an ASCII word character,
  // and a digit later on the line. `line` is valid UTF-8.
  static bool isServingsLine(std::string_view line);

  // Reads a recipe text file on a fresh worker and yields its text: the name must end in ".txt"
  // (any case) and the file may hold at most maxFileBytes; the bytes must be strict UTF-8 (one
  // leading byte-order mark is dropped) without control characters other than tab, line feed
  // and carriage return. Fails with a format Failure ("Unsupported recipe text file", "Recipe
  // text exceeds limit", "Incomplete text", "Invalid UTF-8", "Recipe source is not plain
  // text"), a file-system Failure, or a time-out Failure after readLimit on `clock` (the worker
  // is then abandoned, its result dropped). Main thread; `clock` must outlive the task.
  static Task<std::string> readFile(std::string path, Clock& clock);
};

}  // namespace pelmora
