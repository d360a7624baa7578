// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/json.h"
#include "app/models/revision.h"
#include "app/models/revision_sequence.h"
#include "app/models/shared_text_index.h"
#include "app/models/text_utils.h"
#include "toolkit/value.h"

namespace pelmora {

// The largest notebook document, workspace file or imported file, in bytes.
inline constexpr std::size_t kMaxDocumentBytes = 33'554'432;

// The memory a notebook document from outside (an imported file, the workspace file) may take
// once parsed; over it, the document counts as too large.
inline constexpr JsonBudget kDocumentJsonBudget{8, "Document exceeds 32 MiB"};

// The format name and version a notebook document carries.
inline constexpr std::string_view kNotebookFormat = "app.tarvo.pelmora";
inline constexpr std::int64_t kNotebookVersion = 2;

// The whole data set: every entry and the shared settings as graphs of immutable revisions, the
// unknown top-level keys of the document (metadata) and the attachment blobs (hash to base64).
//
// A Notebook is a value. Copying it is cheap: the copy has its own maps but shares the immutable
// revisions and blob texts, so change a copy with `put` and hand it over whole. Every failure is
// a format Failure with a fixed message; a failed operation leaves the notebook unchanged.
//
// Thread safety: the shared revisions and blobs are immutable (their caches are filled
// atomically), so notebooks that share them may live on different threads. One Notebook object
// is like a standard container: any number of threads may call its const members at once (hand
// a worker a `std::shared_ptr<const Notebook>` or a plain copy), but a thread that changes it
// must be the only one using that object.
class Notebook {
 public:
  // A blob's base64 text. It remembers the decoded length once the text was verified against its
  // hash, so that merging verified notebooks does not hash them again; the mark is atomic, so a
  // blob is shared between threads like a revision.
  struct Blob {
    explicit Blob(std::string base64) : text(std::move(base64)) {}
    // The decoded length, once the text was verified.
    std::optional<std::size_t> checkedLength() const;
    void markChecked(std::size_t length) const;
    // The decoded length after verifying the text against `hash` unless that was done before;
    // fails as verifiedAttachmentLength does. Any thread.
    std::size_t verifiedLength(std::string_view hash) const;

    std::string text;

   private:
    static constexpr std::int64_t kUnchecked = -1;
    mutable std::atomic<std::int64_t> _checkedLength{kUnchecked};
  };
  using BlobPtr = std::shared_ptr<const Blob>;
  struct Utf16Order {
    bool operator()(const std::string& a, const std::string& b) const { return utf16Less(a, b); }
  };
  using BlobMap = std::map<std::string, BlobPtr, Utf16Order>;

  // An empty notebook.
  Notebook() = default;

  // Parses a notebook document and checks every revision, the attachments and the graph.
  static Notebook decode(std::string_view text);
  // Decodes a notebook document that is already parsed, with the checks, failures and result of
  // `decode` on its canonical text (maps end up in canonical key order). The caller applies the
  // size limit to the text it parsed; `root` is consumed.
  static Notebook decodeValue(Value root);
  // Reads a file chosen for import: a notebook document or a legacy item list.
  static Notebook importText(std::string_view text);

  // The document as a map, and its canonical text (the stored form).
  ValueMap toJson() const;
  std::string encode() const;

  // The union of both notebooks, checked as after decoding; neither input changes. Revisions that
  // passed the check in this notebook before are not checked again, so merging a small notebook
  // into a checked large one costs about what is new.
  Notebook merge(const Notebook& other) const;
  // The union of all `parts`: the same notebook, and the same failure, as merging them pairwise
  // (parts[0] with parts[1], parts[2] with parts[3], then the results likewise). When every part
  // came out of a decode or merge unchanged, their revisions go into one copy of the first and
  // only what the first lacked is checked; otherwise, or on a conflict, it merges pairwise. An
  // empty list yields an empty notebook. Any thread; the parts are consumed.
  static Notebook mergeAll(std::vector<Notebook> parts);
  // Same revisions (by canonical record), blobs and metadata.
  bool sameContent(const Notebook& other) const;

  // Adds a new revision of `key` with `data` (null deletes) whose parents are `parents`, or the
  // current heads of `key` when none are given. The data is checked before anything is stored;
  // the parents are trusted to exist with the same key. Returns the stored revision.
  RevisionPtr put(std::string_view key, Value data,
                  std::optional<std::vector<std::string>> parents = std::nullopt);
  // Stores an already checked revision as it is (no graph check). Fails with "Duplicate
  // revision" when the id is taken.
  void insert(Revision revision);

  // The revisions of `key` that no revision of `key` names as parent, by id in code-unit order.
  std::vector<RevisionPtr> heads(std::string_view key) const;
  // The first head, or nullptr when the key has no revisions.
  RevisionPtr current(std::string_view key) const;
  // Every key that has revisions, in code-unit order.
  std::vector<std::string> keys() const;
  // Keys whose heads hold more than one distinct data value, in code-unit order.
  std::vector<std::string> conflicts() const;
  // The current revision of every entry that is not deleted or is in conflict, newest first;
  // equal times by key in code-unit order, so every device lists them alike.
  std::vector<RevisionPtr> items() const;
  // The data of the current settings revision, or {"theme": "system", "language": "de"}.
  ValueMap config() const;
  // Item texts ever used in shopping and packing lists, most recent spelling first.
  std::vector<std::string> shoppingSuggestions() const;

  // Checks the blobs (length, base64, and with `checkHashes` the digest) and that every entry
  // revision's attachment references name a blob of their size.
  void validateAttachments(bool checkHashes = true) const;

  std::size_t revisionCount() const { return _revisions.size(); }
  // All revisions in the order they were added (an order without meaning).
  const RevisionSequence& revisions() const { return _revisions; }
  // The revision with this id, or nullptr.
  RevisionPtr revision(std::string_view id) const;

  const ValueMap& metadata() const { return _metadata ? *_metadata : emptyMetadata(); }
  void setMetadata(std::string key, Value value);
  // Takes `other`'s metadata as it is (shared, not copied).
  void shareMetadata(const Notebook& other) { _metadata = other._metadata; }

  const BlobMap& attachmentBlobs() const { return _blobs; }
  // The base64 text of a blob, or nullptr.
  const std::string* attachmentBlob(std::string_view hash) const;
  // Adds or replaces a blob; it is checked by the next validateAttachments.
  void setAttachmentBlob(std::string hash, std::string base64);
  // The lengths of all blob texts added up.
  std::size_t blobTextLength() const;

 private:
  static Notebook _decodeDocument(Value root);
  static Notebook _mergePairwise(std::vector<Notebook> parts);
  // Adds `other`'s blobs, revisions and metadata that are new, without checking the graph. At
  // the first conflict it returns its message, and this notebook is left partly changed.
  const char* _absorb(const Notebook& other);
  // Adds `revision` and updates the heads, unless its id is stored already: then nothing changes
  // and it returns false.
  bool _add(RevisionPtr revision);
  // The graph and attachment check of every revision from position `first` on, with the failures
  // of a check of the whole notebook when the revisions before `first` passed it already (they
  // name no later revision). Every blob is checked. Marks the notebook checked on success.
  void _validateFrom(std::size_t first);
  void _checkAttachments(bool checkHashes, std::size_t first) const;
  // Fails with "Cyclic revisions" unless the `count` revisions from the first to check on, with
  // the edges parentOf[i] -> childOf[i] among them (offsets from that first), form no cycle.
  static void _checkAcyclic(std::size_t count, const std::vector<std::uint32_t>& parentOf,
                            const std::vector<std::uint32_t>& childOf);
  bool _fullyChecked() const { return _checkedRevisions == _revisions.size() && _blobsChecked; }

  // What the indexes know of one revision id: where it is stored (kNone until it is added) and
  // the first revision that names it as parent (kNone while none does).
  static constexpr std::uint32_t kNone = 0xffffffff;
  struct IdEntry {
    std::uint32_t position = kNone;
    std::uint32_t namedBy = kNone;
  };
  // The heads of one key, by id in code-unit order: the first inline (its position and the
  // revision itself, so that `heads` and `current` read nothing else), and all of them in a shared
  // list only when there are several, so that the index stays flat and cheap to copy. Heads are
  // kept up to date as revisions arrive in any order, so queries never rebuild them.
  struct KeyEntry {
    RevisionPtr first;
    std::uint32_t head = kNone;
    std::uint32_t headCount = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> heads;
  };
  // Keys whose revisions name an id as parent besides the key of its first naming revision,
  // which only graphs that validation refuses have.
  using KeyList = std::shared_ptr<const std::vector<std::string_view>>;

  const IdEntry* _stored(std::string_view id) const;
  // Whether a revision of the same key names `revision`, the first naming being `namedBy`.
  bool _namedWithinKey(const Revision& revision, std::uint32_t namedBy) const;
  static std::span<const std::uint32_t> _headPositions(const KeyEntry& key);
  void _setHeads(KeyEntry& key, std::vector<std::uint32_t> heads) const;
  void _dropHead(KeyEntry& key, std::uint32_t position) const;
  void _insertHead(KeyEntry& key, std::uint32_t position, const std::string& id) const;
  std::vector<RevisionPtr> _headsOf(const KeyEntry& key) const;
  // Whether the heads hold more than one distinct data value.
  bool _headsDiffer(const KeyEntry& key) const;

  // Revisions, their index by id (position in _revisions) and by key (the key's heads) are shared
  // between copies in chunks and shards, so copying a notebook copies a few hundred pointers and
  // changing a copy copies only the pieces it touches. Index keys are views into the texts of the
  // revisions, which the shared chunks keep alive.
  RevisionSequence _revisions;
  SharedTextIndex<IdEntry> _byId;
  SharedTextIndex<KeyEntry> _byKey;
  SharedTextIndex<KeyList> _alsoNamedFrom;
  static const ValueMap& emptyMetadata();
  // Shared between copies and never changed once shared (a change makes a new map): metadata
  // comes from outside and may be large, and every merge copies notebooks. Null when empty.
  std::shared_ptr<const ValueMap> _metadata;
  BlobMap _blobs;
  // The first _checkedRevisions revisions passed the graph and attachment check (so they name no
  // later revision), and with _blobsChecked so did every blob. A notebook checked whole after
  // decoding or merging, with nothing but metadata changed since, forms a sound union with
  // others like it, so mergeAll relies on it to take its single pass; a merge checks only what
  // came after the checked revisions.
  std::size_t _checkedRevisions = 0;
  bool _blobsChecked = true;
};

}  // namespace pelmora
