// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/value.h"

namespace pelmora {

// Editor fields handed to a save. `toJson` always carries every key, with null for a value that
// is not set, so a save clears what the editor cleared. Plain values; any thread.
struct EntryDetails {
  std::optional<std::string> dueDate;
  std::optional<std::string> codeLanguage;
  std::optional<std::string> flag;

  ValueMap toJson() const;
  // Reads the three keys from an entry map; values that are not texts count as not set.
  static EntryDetails fromData(const ValueMap& data);
};

struct ContentDetails {
  std::optional<std::string> shoppingStore;
  std::optional<std::string> subject;
  std::optional<std::string> recipeYield;
  std::optional<std::vector<std::string>> recipeIngredients;
  std::optional<bool> favorite;
  ValueList attachments;  // reference maps; never "not set"

  ValueMap toJson() const;
  // Reads the six keys from an entry map (attachments through attachmentRefs); values of the
  // wrong type count as not set.
  static ContentDetails fromData(const ValueMap& data);
};

}  // namespace pelmora
