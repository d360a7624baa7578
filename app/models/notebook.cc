// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/notebook.h"

#include <algorithm>
#include <array>
#include <exception>
#include <future>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/models/attachment_digest.h"
#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/models/canonical_equal.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/models/legacy_import.h"
#include "app/models/notebook_job.h"
#include "app/models/revision_facts.h"
#include "app/models/settings.h"
#include "app/models/shopping.h"
#include "app/models/text_utils.h"
#include "app/models/utc_time.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

[[noreturn]] void fail(std::string message) {
  throw Failure::format(std::move(message));
}

bool isNumber(const Value* value, std::int64_t expected) {
  if (!value) return false;
  if (const std::int64_t* i = value->ifInt()) return *i == expected;
  if (const double* d = value->ifDouble()) return *d == static_cast<double>(expected);
  return false;
}

bool isDocumentKey(std::string_view key) {
  return key == "format" || key == "version" || key == "revisions" || key == "attachmentBlobs";
}

// "legacyMetadata" holds what imports of old item lists kept, so devices that imported different
// files carry different maps. They join key by key; where both hold a key with different values
// the one whose canonical text orders first by UTF-16 code units stays, so every device reaches
// the same map whatever the order of its merges. Returns false when either side is not a map.
bool joinLegacyMetadata(Value& ours, const Value& theirs) {
  const ValueMap* mine = ours.ifMap();
  const ValueMap* other = theirs.ifMap();
  if (!mine || !other) return false;
  ValueMap joined = *mine;
  for (const auto& [key, value] : *other) {
    Value* existing = joined.find(key);
    if (!existing) {
      joined.set(key, value);
    } else if (!canonicallyEqual(*existing, value) &&
               utf16Less(canonical(value), canonical(*existing))) {
      *existing = value;
    }
  }
  ours = Value(std::move(joined));
  return true;
}

bool isBase64Text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  });
}

// The canonical text of a blob, quoted; base64 needs no escapes, and a blob verified against its
// hash is known to be base64.
bool needsNoEscapes(const Notebook::Blob& blob) {
  return blob.checkedLength().has_value() || isBase64Text(blob.text);
}

// One member of the stored document.
struct DocumentMember {
  enum class Kind { Format, Version, Revisions, AttachmentBlobs, Metadata };
  std::string_view key;
  Kind kind;
  // The value of a Metadata member.
  const Value* metadata = nullptr;
};

// The members of the document of a notebook with `metadata` (unknown top-level keys) and, when
// `hasBlobs`, attachment blobs, in the order of its canonical text. toJson and encode both lay the
// document out by it.
std::vector<DocumentMember> documentLayout(const ValueMap& metadata, bool hasBlobs) {
  using Kind = DocumentMember::Kind;
  std::vector<DocumentMember> members{
      {"format", Kind::Format}, {"version", Kind::Version}, {"revisions", Kind::Revisions}};
  if (hasBlobs) members.push_back({"attachmentBlobs", Kind::AttachmentBlobs});
  for (const auto& [key, value] : metadata) {
    if (!isDocumentKey(key)) members.push_back({key, Kind::Metadata, &value});
  }
  std::sort(members.begin(), members.end(), [](const DocumentMember& a, const DocumentMember& b) {
    return utf16Less(a.key, b.key);
  });
  return members;
}

// The two passes over a text that encode makes, so that one description of the text serves to
// size it and to write it: the first adds up its length, the second appends it.
class TextMeasure {
 public:
  void add(char) { ++_size; }
  void add(std::string_view piece) { _size += piece.size(); }
  void addQuoted(std::string_view piece) { _size += quotedSize(piece); }
  std::size_t size() const { return _size; }

 private:
  std::size_t _size = 0;
};

class TextAppender {
 public:
  explicit TextAppender(std::string& out) : _out(out) {}
  void add(char c) { _out += c; }
  void add(std::string_view piece) { _out += piece; }
  void addQuoted(std::string_view piece) { appendQuoted(_out, piece); }

 private:
  std::string& _out;
};

// The revisions in code-unit order of their ids, the order of the stored document. A decoded
// notebook holds its revisions in that order already and later ones follow them, so the leading
// run that is in order is kept and only the rest is sorted and merged into it.
std::vector<const Revision*> sortedById(const RevisionSequence& revisions) {
  using Keyed = std::pair<std::uint64_t, const Revision*>;
  std::vector<Keyed> keyed;
  keyed.reserve(revisions.size());
  for (std::size_t i = 0; i < revisions.size(); ++i) {
    keyed.emplace_back(revisions.facts(i).idOrder, revisions[i].get());
  }
  const auto less = [](const Keyed& a, const Keyed& b) {
    if (a.first != b.first) return a.first < b.first;
    return utf16Less(a.second->id(), b.second->id());
  };
  const auto unsorted = std::is_sorted_until(keyed.begin(), keyed.end(), less);
  if (unsorted != keyed.end()) {
    std::sort(unsorted, keyed.end(), less);
    std::inplace_merge(keyed.begin(), unsorted, keyed.end(), less);
  }
  std::vector<const Revision*> sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& entry : keyed) sorted.push_back(entry.second);
  return sorted;
}

// Puts the keys of every map in `value` into canonical order, which maps parsed from canonical
// text have already; maps in that order are left as they are.
void sortKeysCanonically(Value& value) {
  if (value.isList()) {
    for (Value& child : value.asList()) sortKeysCanonically(child);
    return;
  }
  if (!value.isMap()) return;
  ValueMap* map = &value.asMap();
  for (auto& [key, child] : *map) sortKeysCanonically(child);
  const bool ordered = std::is_sorted(map->begin(), map->end(), [](const auto& a, const auto& b) {
    return utf16Less(a.first, b.first);
  });
  if (ordered) return;
  std::vector<ValueMap::Entry> entries;
  entries.reserve(map->size());
  for (auto& [key, child] : *map) entries.emplace_back(key, std::move(child));
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return utf16Less(a.first, b.first); });
  ValueMap sorted;
  sorted.reserve(entries.size());
  for (auto& [key, child] : entries) sorted.set(std::move(key), std::move(child));
  *map = std::move(sorted);
}

// Verifies the blobs of a large document against their hashes on a worker while the caller
// checks the revisions, which takes about as long; small documents are checked in line later, as
// handing them over would cost more than it saves. The outcome is that of checking in line: blobs
// that pass are marked checked, and `finish` raises the failure of the first blob (in map order)
// that does not. The worker holds the blobs it checks, so destroying an unfinished check (when
// the revisions failed) only stops it after the current blob, without waiting for it.
//
// Decoding is synchronous and runs on any thread, workers included, so the check cannot await a
// task, which resumes on the main loop; it hands its job to the worker threads directly and waits
// for the job's promise instead.
class ConcurrentBlobCheck {
 public:
  explicit ConcurrentBlobCheck(const Notebook::BlobMap& blobs) {
    std::vector<std::pair<std::string, Notebook::BlobPtr>> unchecked;
    std::size_t bytes = 0;
    for (const auto& [hash, blob] : blobs) {
      if (blob->checkedLength()) continue;
      unchecked.emplace_back(hash, blob);
      bytes += blob->text.size();
    }
    if (bytes < kWorthwhileBytes || std::thread::hardware_concurrency() < 2) return;
    // Shared, as a worker's job must be copyable. A failure comes back as a copy rather than as
    // the worker's exception object, which the two threads would otherwise free and read with
    // no order between them.
    auto done = std::make_shared<std::promise<std::optional<Failure>>>();
    _done = done->get_future();
    detail::runOnWorkerThread(
        kNotebookWorkerName,
        [blobs = std::move(unchecked), stop = _stop.get_token(), done = std::move(done)] {
          try {
            for (const auto& [hash, blob] : blobs) {
              if (stop.stop_requested()) break;
              blob->verifiedLength(hash);
            }
            done->set_value(std::nullopt);
          } catch (const Failure& failure) {
            done->set_value(failure);
          } catch (...) {
            done->set_exception(std::current_exception());
          }
        });
  }

  ConcurrentBlobCheck(const ConcurrentBlobCheck&) = delete;
  ConcurrentBlobCheck& operator=(const ConcurrentBlobCheck&) = delete;
  ~ConcurrentBlobCheck() { _stop.request_stop(); }

  void finish() {
    if (!_done.valid()) return;
    if (std::optional<Failure> failure = _done.get()) throw *failure;
  }

 private:
  // About a millisecond of hashing, well above the cost of handing it over.
  static constexpr std::size_t kWorthwhileBytes = 1 << 20;

  std::stop_source _stop;
  std::future<std::optional<Failure>> _done;
};

std::string dataText(const Revision& revision) {
  return revision.deleted() ? std::string("null") : canonical(revision.data());
}

}  // namespace

std::optional<std::size_t> Notebook::Blob::checkedLength() const {
  const std::int64_t length = _checkedLength.load(std::memory_order_acquire);
  if (length == kUnchecked) return std::nullopt;
  return static_cast<std::size_t>(length);
}

void Notebook::Blob::markChecked(std::size_t length) const {
  _checkedLength.store(static_cast<std::int64_t>(length), std::memory_order_release);
}

std::size_t Notebook::Blob::verifiedLength(std::string_view hash) const {
  if (const auto checked = checkedLength()) return *checked;
  const std::size_t length = verifiedAttachmentLength(hash, text);
  markChecked(length);
  return length;
}

Notebook Notebook::decode(std::string_view text) {
  if (text.size() > kMaxDocumentBytes) fail("Document exceeds 32 MiB");
  return _decodeDocument(parseJson(text));
}

Notebook Notebook::decodeValue(Value root) {
  sortKeysCanonically(root);
  return _decodeDocument(std::move(root));
}

Notebook Notebook::importText(std::string_view text) {
  // Both kinds of file have the same limit, so it is checked before the text is parsed, and
  // the parse keeps to the memory budget of a document from outside.
  if (text.size() > kMaxDocumentBytes) fail("Document exceeds 32 MiB");
  Value root = parseJson(text, kDocumentJsonBudget);
  if (!root.isMap()) fail("Expected a JSON object");
  if (root.asMap().contains("format")) return _decodeDocument(std::move(root));
  return importLegacyItems(root.asMap());
}

Notebook Notebook::_decodeDocument(Value root) {
  ValueMap* top = root.isMap() ? &root.asMap() : nullptr;
  if (!top) fail("Expected a JSON object");
  const Value* format = top->find("format");
  const Value* revisions = top->find("revisions");
  if (!format || !format->isString() || format->asString() != kNotebookFormat ||
      !isNumber(top->find("version"), kNotebookVersion) || !revisions || !revisions->isList()) {
    fail("Unknown pelmora format");
  }

  Notebook notebook;
  ValueMap metadata;
  for (auto& [key, value] : *top) {
    if (!isDocumentKey(key)) metadata.set(key, std::move(value));
  }
  if (!metadata.empty()) notebook._metadata = std::make_shared<const ValueMap>(std::move(metadata));
  if (Value* blobs = top->find("attachmentBlobs"); blobs && !blobs->isNull()) {
    ValueMap* map = blobs->isMap() ? &blobs->asMap() : nullptr;
    if (!map) fail("Expected a JSON object");
    for (auto& [hash, text] : *map) {
      if (!text.isString()) fail("Invalid attachment data");
      notebook._blobs.insert_or_assign(hash,
                                       std::make_shared<const Blob>(std::move(text.asString())));
    }
  }
  ConcurrentBlobCheck blobCheck(notebook._blobs);
  ValueList& records = top->find("revisions")->asList();
  notebook._revisions.reserve(records.size());
  notebook._byId.reserve(records.size());
  for (Value& record : records) {
    auto revision = std::make_shared<const Revision>(Revision::parse(std::move(record)));
    if (!notebook._add(std::move(revision))) fail("Duplicate revision");
  }
  blobCheck.finish();
  notebook._validateFrom(0);
  return notebook;
}

const ValueMap& Notebook::emptyMetadata() {
  static const ValueMap empty;
  return empty;
}

void Notebook::setMetadata(std::string key, Value value) {
  auto changed = _metadata ? std::make_shared<ValueMap>(*_metadata) : std::make_shared<ValueMap>();
  changed->set(std::move(key), std::move(value));
  _metadata = std::move(changed);
}

ValueMap Notebook::toJson() const {
  const std::vector<DocumentMember> members = documentLayout(metadata(), !_blobs.empty());
  ValueMap document;
  document.reserve(members.size());
  for (const DocumentMember& member : members) {
    std::string key(member.key);
    switch (member.kind) {
      case DocumentMember::Kind::Format:
        document.set(std::move(key), std::string(kNotebookFormat));
        break;
      case DocumentMember::Kind::Version:
        document.set(std::move(key), kNotebookVersion);
        break;
      case DocumentMember::Kind::Revisions: {
        const std::vector<const Revision*> sorted = sortedById(_revisions);
        ValueList records;
        records.reserve(sorted.size());
        for (const Revision* revision : sorted) records.push_back(revision->record());
        document.set(std::move(key), std::move(records));
        break;
      }
      case DocumentMember::Kind::AttachmentBlobs: {
        ValueMap blobs;
        blobs.reserve(_blobs.size());
        for (const auto& [hash, blob] : _blobs) blobs.set(hash, blob->text);
        document.set(std::move(key), std::move(blobs));
        break;
      }
      case DocumentMember::Kind::Metadata:
        document.set(std::move(key), *member.metadata);
        break;
    }
  }
  return document;
}

std::string Notebook::encode() const {
  // Written from the texts the revisions and blobs hold rather than through toJson, which would
  // copy every record and blob; measured first, so that the text is allocated once.
  const std::vector<DocumentMember> members = documentLayout(metadata(), !_blobs.empty());
  const std::vector<const Revision*> sorted = sortedById(_revisions);
  std::vector<std::string> metadataTexts;
  metadataTexts.reserve(members.size());
  for (const DocumentMember& member : members) {
    metadataTexts.push_back(member.metadata ? canonical(*member.metadata) : std::string());
  }
  const auto write = [&](auto& text) {
    text.add('{');
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (m != 0) text.add(',');
      text.addQuoted(members[m].key);
      text.add(':');
      switch (members[m].kind) {
        case DocumentMember::Kind::Format:
          text.addQuoted(kNotebookFormat);
          break;
        case DocumentMember::Kind::Version:
          text.add(std::to_string(kNotebookVersion));
          break;
        case DocumentMember::Kind::Revisions:
          text.add('[');
          for (std::size_t r = 0; r < sorted.size(); ++r) {
            if (r != 0) text.add(',');
            text.add(sorted[r]->canonicalRecord());
          }
          text.add(']');
          break;
        case DocumentMember::Kind::AttachmentBlobs: {
          text.add('{');
          bool first = true;
          for (const auto& [hash, blob] : _blobs) {
            if (!std::exchange(first, false)) text.add(',');
            text.addQuoted(hash);
            text.add(':');
            if (needsNoEscapes(*blob)) {
              text.add('"');
              text.add(blob->text);
              text.add('"');
            } else {
              text.addQuoted(blob->text);
            }
          }
          text.add('}');
          break;
        }
        case DocumentMember::Kind::Metadata:
          text.add(metadataTexts[m]);
          break;
      }
    }
    text.add('}');
  };
  TextMeasure measure;
  write(measure);
  std::string out;
  out.reserve(measure.size());
  TextAppender appender(out);
  write(appender);
  return out;
}

Notebook Notebook::merge(const Notebook& other) const {
  Notebook result = *this;
  if (const char* conflict = result._absorb(other)) fail(conflict);
  result._validateFrom(result._checkedRevisions);
  return result;
}

const char* Notebook::_absorb(const Notebook& other) {
  for (const auto& [hash, blob] : other._blobs) {
    auto it = _blobs.find(hash);
    if (it == _blobs.end()) {
      _blobs.emplace(hash, blob);
    } else if (it->second != blob && it->second->text != blob->text) {
      return "Conflicting attachment identity";
    }
  }
  for (const auto& revision : other._revisions) {
    const IdEntry* stored = _stored(revision->id());
    if (!stored) {
      _add(revision);
      continue;
    }
    if (!_revisions[stored->position]->sameRecord(*revision)) {
      return "Conflicting revision identity";
    }
  }
  if (other._metadata && other._metadata != _metadata) {
    if (!_metadata) {
      _metadata = other._metadata;
      return nullptr;
    }
    // Copied on the first difference only, so that equal metadata stays shared.
    std::shared_ptr<ValueMap> changed;
    for (const auto& [key, value] : *other._metadata) {
      const ValueMap& current = changed ? *changed : *_metadata;
      if (const Value* existing = current.find(key)) {
        if (canonicallyEqual(*existing, value)) continue;
        if (key != "legacyMetadata") return "Unknown metadata differs; merge refused";
        if (!changed) changed = std::make_shared<ValueMap>(*_metadata);
        if (!joinLegacyMetadata(*changed->find(key), value)) {
          return "Unknown metadata differs; merge refused";
        }
      } else {
        if (!changed) changed = std::make_shared<ValueMap>(*_metadata);
        changed->set(key, value);
      }
    }
    if (changed) _metadata = std::move(changed);
  }
  return nullptr;
}

Notebook Notebook::mergeAll(std::vector<Notebook> parts) {
  if (parts.empty()) return Notebook();
  const bool allChecked = std::all_of(parts.begin(), parts.end(),
                                      [](const Notebook& part) { return part._fullyChecked(); });
  if (allChecked) {
    // Checked parts that agree on every id, hash and metadata key form a sound union, and the
    // pairwise merge would yield the same one: revisions, blobs and metadata in the order of
    // their first appearance. Only a conflict needs the pairwise order, to name the same one.
    Notebook result = parts.front();
    bool agreed = true;
    for (std::size_t i = 1; i < parts.size() && agreed; ++i) {
      agreed = result._absorb(parts[i]) == nullptr;
    }
    if (agreed) {
      result._validateFrom(result._checkedRevisions);
      return result;
    }
  }
  return _mergePairwise(std::move(parts));
}

Notebook Notebook::_mergePairwise(std::vector<Notebook> parts) {
  while (parts.size() > 1) {
    std::vector<Notebook> next;
    next.reserve((parts.size() + 1) / 2);
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
      next.push_back(parts[i].merge(parts[i + 1]));
    }
    if (parts.size() % 2 == 1) next.push_back(std::move(parts.back()));
    parts = std::move(next);
  }
  return std::move(parts.front());
}

bool Notebook::sameContent(const Notebook& other) const {
  if (_revisions.size() != other._revisions.size() || _blobs.size() != other._blobs.size() ||
      metadata().size() != other.metadata().size()) {
    return false;
  }
  for (const auto& [hash, blob] : _blobs) {
    auto it = other._blobs.find(hash);
    if (it == other._blobs.end() || (it->second != blob && it->second->text != blob->text)) {
      return false;
    }
  }
  for (const auto& revision : _revisions) {
    const IdEntry* stored = other._stored(revision->id());
    if (!stored) return false;
    if (!other._revisions[stored->position]->sameRecord(*revision)) return false;
  }
  // Equal key sets with canonically equal values, as the canonical texts of both maps compare.
  if (_metadata == other._metadata) return true;
  for (const auto& [key, value] : metadata()) {
    const Value* theirs = other.metadata().find(key);
    if (!theirs || !canonicallyEqual(value, *theirs)) return false;
  }
  return true;
}

RevisionPtr Notebook::put(std::string_view key, Value data,
                          std::optional<std::vector<std::string>> parents) {
  ValueList parentIds;
  if (parents) {
    for (auto& id : *parents) parentIds.emplace_back(std::move(id));
  } else {
    for (const auto& head : heads(key)) parentIds.emplace_back(head->id());
  }
  ValueMap record{{"revision", newUuid()},
                  {"key", std::string(key)},
                  {"parents", std::move(parentIds)},
                  {"modifiedUtc", modifiedUtcNow()},
                  {"data", std::move(data)}};
  auto revision = std::make_shared<const Revision>(Revision::parse(Value(std::move(record))));
  if (!_add(revision)) fail("Duplicate revision");
  return revision;
}

void Notebook::insert(Revision revision) {
  if (!_add(std::make_shared<const Revision>(std::move(revision)))) fail("Duplicate revision");
}

const Notebook::IdEntry* Notebook::_stored(std::string_view id) const {
  const IdEntry* entry = _byId.find(id);
  return entry && entry->position != kNone ? entry : nullptr;
}

bool Notebook::_add(RevisionPtr revision) {
  const Revision& added = *revision;
  IdEntry& own = _byId[added.id()];
  if (own.position != kNone) return false;
  const auto position = static_cast<std::uint32_t>(_revisions.size());
  own.position = position;
  // Read now: the entry may move while the parents are entered below.
  std::uint32_t namedBy = own.namedBy;
  _revisions.push_back(std::move(revision));
  KeyEntry& key = _byKey[added.key()];
  // Parents of the same key stop being heads; the first naming of every id is remembered, and
  // namings from other keys besides, so that a parent arriving after its child is known not to
  // be a head.
  for (const std::string_view parent : added.parents()) {
    IdEntry& named = _byId[parent];
    if (named.namedBy == kNone) {
      named.namedBy = position;
      if (parent == added.id()) namedBy = position;
    } else if (_revisions[named.namedBy]->key() != added.key()) {
      KeyList& keys = _alsoNamedFrom[parent];
      if (!keys || std::find(keys->begin(), keys->end(), added.key()) == keys->end()) {
        auto more = keys ? std::make_shared<std::vector<std::string_view>>(*keys)
                         : std::make_shared<std::vector<std::string_view>>();
        more->push_back(added.key());
        keys = std::move(more);
      }
    }
    if (named.position != kNone && named.position != position) _dropHead(key, named.position);
  }
  if (!_namedWithinKey(added, namedBy)) _insertHead(key, position, added.id());
  return true;
}

bool Notebook::_namedWithinKey(const Revision& revision, std::uint32_t namedBy) const {
  if (namedBy == kNone) return false;
  if (_revisions[namedBy]->key() == revision.key()) return true;
  const KeyList* keys = _alsoNamedFrom.find(revision.id());
  return keys && std::find((*keys)->begin(), (*keys)->end(), revision.key()) != (*keys)->end();
}

std::span<const std::uint32_t> Notebook::_headPositions(const KeyEntry& key) {
  if (key.headCount > 1) return *key.heads;
  return {&key.head, key.headCount};
}

void Notebook::_setHeads(KeyEntry& key, std::vector<std::uint32_t> heads) const {
  key.headCount = static_cast<std::uint32_t>(heads.size());
  key.head = heads.empty() ? kNone : heads.front();
  key.first = heads.empty() ? nullptr : _revisions[heads.front()];
  key.heads = heads.size() > 1
                  ? std::make_shared<const std::vector<std::uint32_t>>(std::move(heads))
                  : nullptr;
}

void Notebook::_dropHead(KeyEntry& key, std::uint32_t position) const {
  const auto heads = _headPositions(key);
  if (std::find(heads.begin(), heads.end(), position) == heads.end()) return;
  std::vector<std::uint32_t> rest;
  rest.reserve(heads.size() - 1);
  for (std::uint32_t head : heads) {
    if (head != position) rest.push_back(head);
  }
  _setHeads(key, std::move(rest));
}

void Notebook::_insertHead(KeyEntry& key, std::uint32_t position, const std::string& id) const {
  if (key.headCount == 0) {
    key.first = _revisions[position];
    key.head = position;
    key.headCount = 1;
    return;
  }
  const auto current = _headPositions(key);
  std::vector<std::uint32_t> heads(current.begin(), current.end());
  const auto at = std::lower_bound(heads.begin(), heads.end(), id,
                                   [&](std::uint32_t head, const std::string& id) {
                                     return utf16Less(_revisions[head]->id(), id);
                                   });
  heads.insert(at, position);
  _setHeads(key, std::move(heads));
}

std::vector<RevisionPtr> Notebook::heads(std::string_view key) const {
  const KeyEntry* entry = _byKey.find(key);
  if (!entry) return {};
  return _headsOf(*entry);
}

std::vector<RevisionPtr> Notebook::_headsOf(const KeyEntry& key) const {
  std::vector<RevisionPtr> result;
  result.reserve(key.headCount);
  // The usual single head is copied from the entry itself, with no look-up in the sequence.
  if (key.headCount == 1) {
    result.push_back(key.first);
  } else {
    for (std::uint32_t position : _headPositions(key)) result.push_back(_revisions[position]);
  }
  return result;
}

RevisionPtr Notebook::current(std::string_view key) const {
  const KeyEntry* entry = _byKey.find(key);
  return entry ? entry->first : nullptr;
}

std::vector<std::string> Notebook::keys() const {
  std::vector<std::string> result;
  result.reserve(_byKey.size());
  _byKey.forEach([&](std::string_view key, const auto&) { result.emplace_back(key); });
  std::sort(result.begin(), result.end(), utf16Less);
  return result;
}

bool Notebook::_headsDiffer(const KeyEntry& key) const {
  const auto heads = _headPositions(key);
  if (heads.size() < 2) return false;
  const Revision& first = *_revisions[heads.front()];
  for (std::size_t i = 1; i < heads.size(); ++i) {
    const Revision& head = *_revisions[heads[i]];
    // Values that differ always have different canonical texts; equal ones may not (-0.0 and
    // 0.0 are equal numbers), so only those are written out.
    if (!(head.data() == first.data()) || dataText(head) != dataText(first)) return true;
  }
  return false;
}

std::vector<std::string> Notebook::conflicts() const {
  std::vector<std::string> result;
  _byKey.forEach([&](std::string_view key, const KeyEntry& entry) {
    if (entry.headCount > 1 && _headsDiffer(entry)) result.emplace_back(key);
  });
  std::sort(result.begin(), result.end(), utf16Less);
  return result;
}

std::vector<RevisionPtr> Notebook::items() const {
  // Sorted on the stored facts of each head (its time stamp and the start of its key), so that
  // most comparisons touch no revision.
  struct Listed {
    std::array<std::uint64_t, RevisionFacts::kModifiedBytes / 8> modified;
    std::uint64_t keyOrder;
    std::uint32_t modifiedLength;
    const RevisionPtr* head;
  };
  std::vector<Listed> listed;
  listed.reserve(_byKey.size());
  _byKey.forEach([&](std::string_view, const KeyEntry& entry) {
    if (entry.headCount == 0) return;
    const RevisionFacts& head = _revisions.facts(entry.head);
    if (!head.item) return;
    if (head.deleted && !(entry.headCount > 1 && _headsDiffer(entry))) return;
    listed.push_back({head.modified, head.keyOrder, head.modifiedLength, &entry.first});
  });
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    for (std::size_t i = 0; i < a.modified.size(); ++i) {
      if (a.modified[i] != b.modified[i]) return a.modified[i] > b.modified[i];
    }
    if (a.modifiedLength != b.modifiedLength || a.modifiedLength > RevisionFacts::kModifiedBytes) {
      const std::string& x = (*a.head)->modified();
      const std::string& y = (*b.head)->modified();
      if (x != y) return x > y;
    }
    if (a.keyOrder != b.keyOrder) return a.keyOrder < b.keyOrder;
    return utf16Less((*a.head)->key(), (*b.head)->key());
  });
  std::vector<RevisionPtr> result;
  result.reserve(listed.size());
  for (const Listed& entry : listed) result.push_back(*entry.head);
  return result;
}

ValueMap Notebook::config() const {
  const RevisionPtr settings = current("config");
  if (!settings || settings->deleted()) return defaultSettings();
  return settings->data().asMap();
}

std::vector<std::string> Notebook::shoppingSuggestions() const {
  std::vector<const Revision*> entries;
  for (const auto& revision : _revisions) {
    if (revision->isItem() && !revision->deleted()) entries.push_back(revision.get());
  }
  std::sort(entries.begin(), entries.end(), [](const Revision* a, const Revision* b) {
    if (a->modified() != b->modified()) return a->modified() > b->modified();
    return utf16Less(a->id(), b->id());
  });
  std::vector<std::string> result;
  std::unordered_set<std::string> seen;
  for (const Revision* entry : entries) {
    for (const Value& item : shoppingItems(entry->data().asMap())) {
      const Value* text = item.get("text");
      if (!text || !text->isString()) continue;
      std::string name = shoppingName(text->asString());
      if (seen.insert(lowerCase(name)).second) result.push_back(std::move(name));
    }
  }
  return result;
}

void Notebook::validateAttachments(bool checkHashes) const {
  _checkAttachments(checkHashes, 0);
}

void Notebook::_checkAttachments(bool checkHashes, std::size_t first) const {
  std::unordered_map<std::string_view, std::size_t> lengths;
  lengths.reserve(_blobs.size());
  for (const auto& [hash, blob] : _blobs) {
    std::size_t length = 0;
    if (checkHashes) {
      length = blob->verifiedLength(hash);
    } else if (const auto checked = blob->checkedLength()) {
      length = *checked;
    } else {
      length = base64DecodedLength(blob->text);
    }
    lengths.emplace(hash, length);
  }
  for (std::size_t i = first; i < _revisions.size(); ++i) {
    if (!_revisions.facts(i).attaches) continue;
    for (const Value& ref : _revisions[i]->data().get("attachments")->asList()) {
      const Value* hash = ref.get("hash");
      const Value* size = ref.get("size");
      auto it = hash && hash->isString() ? lengths.find(hash->asString()) : lengths.end();
      if (it == lengths.end() || !size || !size->isInt() ||
          static_cast<std::int64_t>(it->second) != size->asInt()) {
        fail("Missing or incomplete attachment");
      }
    }
  }
}

void Notebook::_validateFrom(std::size_t first) {
  _checkAttachments(true, first);
  // The revisions before `first` name only each other, so only the new ones can be part of a
  // cycle: their parents among themselves are counted, and their children kept as one flat
  // array indexed by offsets, to keep the check linear in what is new.
  const std::size_t count = _revisions.size() - first;
  std::vector<std::uint32_t> parentOf;
  std::vector<std::uint32_t> childOf;
  for (std::size_t i = 0; i < count; ++i) {
    const Revision& child = *_revisions[first + i];
    for (const auto& parentId : child.parents()) {
      const IdEntry* parent = _stored(parentId);
      if (!parent || _revisions[parent->position]->key() != child.key()) {
        fail("Missing or invalid parent revision");
      }
      if (parent->position < first) continue;
      parentOf.push_back(static_cast<std::uint32_t>(parent->position - first));
      childOf.push_back(static_cast<std::uint32_t>(i));
    }
  }
  // Without a parent among the new revisions there is no cycle to find; most packets are so.
  if (!parentOf.empty()) _checkAcyclic(count, parentOf, childOf);
  _checkedRevisions = _revisions.size();
  _blobsChecked = true;
}

void Notebook::_checkAcyclic(std::size_t count, const std::vector<std::uint32_t>& parentOf,
                             const std::vector<std::uint32_t>& childOf) {
  std::vector<std::uint32_t> pending(count, 0);
  for (std::uint32_t child : childOf) ++pending[child];
  std::vector<std::uint32_t> ready;
  for (std::size_t i = 0; i < count; ++i) {
    if (pending[i] == 0) ready.push_back(static_cast<std::uint32_t>(i));
  }
  std::vector<std::uint32_t> offsets(count + 1, 0);
  for (std::uint32_t parent : parentOf) ++offsets[parent + 1];
  for (std::size_t i = 0; i < count; ++i) offsets[i + 1] += offsets[i];
  std::vector<std::uint32_t> children(parentOf.size());
  std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
  for (std::size_t edge = 0; edge < parentOf.size(); ++edge) {
    children[fill[parentOf[edge]]++] = childOf[edge];
  }
  std::size_t reached = 0;
  while (!ready.empty()) {
    const std::uint32_t next = ready.back();
    ready.pop_back();
    ++reached;
    for (std::uint32_t edge = offsets[next]; edge < offsets[next + 1]; ++edge) {
      if (--pending[children[edge]] == 0) ready.push_back(children[edge]);
    }
  }
  if (reached != count) fail("Cyclic revisions");
}

RevisionPtr Notebook::revision(std::string_view id) const {
  const IdEntry* stored = _stored(id);
  return stored ? _revisions[stored->position] : nullptr;
}

const std::string* Notebook::attachmentBlob(std::string_view hash) const {
  auto it = _blobs.find(std::string(hash));
  return it == _blobs.end() ? nullptr : &it->second->text;
}

void Notebook::setAttachmentBlob(std::string hash, std::string base64) {
  // Another text under a hash may change the length every revision's reference expects.
  const auto it = _blobs.find(hash);
  if (it != _blobs.end() && it->second->text != base64) _checkedRevisions = 0;
  _blobs.insert_or_assign(std::move(hash), std::make_shared<const Blob>(std::move(base64)));
  _blobsChecked = false;
}

std::size_t Notebook::blobTextLength() const {
  std::size_t total = 0;
  for (const auto& [hash, blob] : _blobs) total += blob->text.size();
  return total;
}

}  // namespace pelmora
