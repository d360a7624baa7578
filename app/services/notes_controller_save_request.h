// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/models/entry_details.h"
#include "toolkit/value.h"

namespace pelmora {

// The arguments of NotesController::saveItem: what the editor hands over for one entry. `key`
// none saves a new entry; `baseRevision` none saves over all current heads of `key`.
struct SaveItemRequest {
  std::optional<std::string> baseRevision;
  std::string body;
  std::optional<std::string> key;
  std::string section;
  std::vector<std::string> tags;
  std::string title;
  // Hash (SHA-256, 64 hex digits) to base64 text of attachments new in this save.
  std::optional<ValueMap> attachmentBlobs;
  std::optional<ContentDetails> content;
  std::optional<EntryDetails> details;
  bool done = false;
  // Further entry keys (journal days, trip fields, the diary envelope "protectedDiary").
  std::optional<ValueMap> journal;
  std::optional<ValueList> shoppingItems;
};

}  // namespace pelmora
