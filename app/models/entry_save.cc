// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/entry_save.h"
#include "app/models/entry_helpers.h"

#include <algorithm>

#include "app/models/attachments.h"
#include "app/models/notebook_job.h"
#include "app/models/sections.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

bool isJournal(std::string_view section) {
  return sectionCategory(section) == "journal";
}

// Whether the save puts an entry into the journal category that is not in it yet: a new entry, or
// one moved in from another category. An entry in conflict counts as existing even when its
// current revision deletes it.
bool entersJournal(const Notebook& notebook, const SaveItemRequest& request) {
  if (!isJournal(request.section)) return false;
  if (!request.key) return true;
  const RevisionPtr existing = notebook.current(*request.key);
  if (!existing || (existing->deleted() && !keyInConflict(notebook, *request.key))) return true;
  return !isJournal(sectionOf(existing->data()));
}

// The journal category holds one entry, the diary; then a key in conflict must be resolved
// before it is saved.
void checkEntryRules(const Notebook& notebook, const SaveItemRequest& request) {
  if (entersJournal(notebook, request) && diaryRevisionOf(notebook)) {
    throw Failure::state("Open the existing diary to add a day");
  }
  if (request.key && keyInConflict(notebook, *request.key)) {
    throw Failure::state("Resolve this note conflict first");
  }
}

// What a save hands to a worker: shared values that nobody changes.
struct SaveJob {
  std::shared_ptr<const Notebook> notebook;
  std::shared_ptr<const SaveItemRequest> request;
  std::string now;
};

// Takes its argument by reference: see "co_await under GCC 12" in doc/architecture.md.
EntrySave runSaveJob(const SaveJob& job) {
  return prepareEntrySave(*job.notebook, *job.request, job.now);
}

// The revision the save starts from: none for a new entry, else the given base revision or the
// current one, which must be a live revision of the same key.
RevisionPtr baseRevisionOf(const Notebook& notebook, const SaveItemRequest& request) {
  if (!request.key) return nullptr;
  RevisionPtr base = request.baseRevision ? notebook.revision(*request.baseRevision)
                                          : notebook.current(*request.key);
  if (!base || base->deleted() || base->key() != *request.key) {
    throw Failure::state("Original revision unavailable");
  }
  return base;
}

// An entry keeps its id; a new diary takes the one its envelope is sealed to.
std::string chooseId(const Value* base, const SaveItemRequest& request,
                     const std::function<std::string()>& newId) {
  if (const std::string* baseId = base ? textMember(*base, "id") : nullptr) return *baseId;
  if (request.journal && request.section == "diary") {
    const Value* envelope = request.journal->find("protectedDiary");
    if (const std::string* sealedTo = envelope ? textMember(*envelope, "entryId") : nullptr) {
      return *sealedTo;
    }
  }
  return newId();
}

// Every blob is checked before any is compared with the notebook, so a broken blob is reported
// ahead of an identity clash.
std::vector<std::string> checkBlobs(const Notebook& notebook, const SaveItemRequest& request) {
  std::vector<std::string> added;
  if (!request.attachmentBlobs) return added;
  for (const auto& [hash, value] : *request.attachmentBlobs) {
    const std::string* text = value.ifString();
    if (!text) throw Failure::format("Attachment checksum mismatch");
    checkedAttachment(hash, *text);
  }
  for (const auto& [hash, value] : *request.attachmentBlobs) {
    const std::string* present = notebook.attachmentBlob(hash);
    if (present && *present != value.asString()) {
      throw Failure::format("Conflicting attachment identity");
    }
    if (!present) added.push_back(hash);
  }
  return added;
}

// Keys the editor does not know survive from the base, except for a diary, which is rebuilt
// from scratch so that no key of a plain entry stays beside the envelope.
ValueMap buildData(const Value* base, const SaveItemRequest& request, const std::string& id,
                   std::string_view now) {
  ValueMap data;
  const bool diaryInvolved = request.section == "diary" || (base && sectionOf(*base) == "diary");
  if (base && !diaryInvolved) data = base->asMap();
  auto overlay = [&data](const ValueMap& extra) {
    for (const auto& [key, value] : extra) data.set(key, value);
  };
  if (request.details) overlay(request.details->toJson());
  if (request.content) overlay(request.content->toJson());
  if (request.journal) overlay(*request.journal);
  data.set("id", id);
  data.set("section", request.section);
  data.set("title", request.title);
  data.set("body", request.body);
  ValueList tags;
  for (const auto& tag : request.tags) tags.emplace_back(tag);
  data.set("tags", std::move(tags));
  data.set("done", request.done);
  if (request.shoppingItems) data.set("shoppingItems", *request.shoppingItems);
  const std::string* created = base ? textMember(*base, "createdUtc") : nullptr;
  data.set("createdUtc", created ? *created : std::string(now));
  data.set("modifiedUtc", std::string(now));
  return data;
}

}  // namespace

EntrySave prepareEntrySave(const Notebook& notebook, const SaveItemRequest& request,
                           std::string_view now, const std::function<std::string()>& newId) {
  checkEntryRules(notebook, request);
  const RevisionPtr baseRevision = baseRevisionOf(notebook, request);
  const Value* base = baseRevision ? &baseRevision->data() : nullptr;
  EntrySave save;
  save.id = chooseId(base, request, newId);
  save.key = "item:" + save.id;
  save.newBlobs = checkBlobs(notebook, request);
  save.data = buildData(base, request, save.id, now);
  if (request.baseRevision) save.parents = std::vector<std::string>{*request.baseRevision};
  return save;
}

Task<EntrySave> entrySaveJob(std::shared_ptr<const Notebook> notebook,
                             std::shared_ptr<const SaveItemRequest> request, std::string now) {
  const std::size_t blobBytes = attachmentTextLength(*request);
  if (blobBytes == 0 && !entersJournal(*notebook, *request)) {
    EntrySave save = prepareEntrySave(*notebook, *request, now);
    co_return save;
  }
  const Notebook& sizeReference = *notebook;
  SaveJob job{std::move(notebook), std::move(request), std::move(now)};
  // Made in a statement of its own: see "co_await under GCC 12" in doc/architecture.md.
  Task<EntrySave> running = notebookJob(runSaveJob, std::move(job), sizeReference, blobBytes);
  co_return co_await std::move(running);
}

std::size_t attachmentTextLength(const SaveItemRequest& request) {
  std::size_t length = 0;
  if (!request.attachmentBlobs) return length;
  for (const auto& [hash, value] : *request.attachmentBlobs) {
    if (const std::string* text = value.ifString()) length += text->size();
  }
  return length;
}

RevisionPtr diaryRevisionOf(const Notebook& notebook) {
  RevisionPtr best;
  std::string bestCreated;
  for (const auto& item : notebook.items()) {
    if (!isJournal(sectionOf(item->data()))) continue;
    const std::string* created = textMember(item->data(), "createdUtc");
    const std::string createdText = created ? *created : std::string();
    if (!best || createdText < bestCreated ||
        (createdText == bestCreated && item->key() < best->key())) {
      best = item;
      bestCreated = createdText;
    }
  }
  return best;
}

bool keyInConflict(const Notebook& notebook, std::string_view key) {
  const auto heads = notebook.heads(key);
  return std::any_of(heads.begin(), heads.end(),
                     [&](const RevisionPtr& head) { return !(head->data() == heads[0]->data()); });
}

}  // namespace pelmora
