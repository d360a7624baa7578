// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/entry_details.h"
#include "app/models/ids.h"
#include "app/models/notebook.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// What an editor hands over to save one entry. `key` none saves a new entry; `baseRevision` none
// saves over all current heads of `key`.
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

// A save request that passed its checks: the revision to put and the blobs it brings along.
struct EntrySave {
  std::string id;
  std::string key;  // "item:" followed by `id`
  ValueMap data;
  // None: the new revision follows every current head of `key`.
  std::optional<std::vector<std::string>> parents;
  // The hashes of the request's blobs that `notebook` does not hold yet, in request order.
  std::vector<std::string> newBlobs;
};

// Checks `request` against `notebook` and builds the entry map it saves, stamped with `now` (the
// stored time text). The rules run in a fixed order and the first one broken ends it: the diary
// rule and a conflict on the key (state failures), the base revision (state), then each blob
// (format failures of checkedAttachment, or "Conflicting attachment identity" when the notebook
// holds another text under the same hash). The entry check itself is left to Notebook::put.
// `newId` names a new entry that has neither a stored id nor a diary envelope to take it from.
// Pure apart from `newId`; any thread.
EntrySave prepareEntrySave(const Notebook& notebook, const SaveItemRequest& request,
                           std::string_view now,
                           const std::function<std::string()>& newId = newEntryId);

// prepareEntrySave where it belongs: a save that brings blobs (decoded and hashed) or enters the
// journal category (which scans every entry for the diary) runs as a notebook job; any other
// looks up a few revisions of its own key, inline. Call and await it on the main thread.
Task<EntrySave> entrySaveJob(std::shared_ptr<const Notebook> notebook,
                             std::shared_ptr<const SaveItemRequest> request, std::string now);

// The base64 text the request's blobs add, counted before they are checked: the size that decides
// whether checking and storing them stays inline.
std::size_t attachmentTextLength(const SaveItemRequest& request);

// Among the current entries of the journal category, the one created first (ties by key); null
// when there is none. The category holds at most one entry: the diary.
RevisionPtr diaryRevisionOf(const Notebook& notebook);

// Whether the heads of `key` hold more than one distinct data value: the answer of
// Notebook::conflicts() for one key, without looking at every other key.
bool keyInConflict(const Notebook& notebook, std::string_view key);

}  // namespace pelmora
