// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/value.h"

namespace pelmora {

// One immutable version of the settings ("config") or of an entry ("item:" + id): the record
// {"revision", "key", "parents", "modifiedUtc", "data"} exactly as parsed, further keys included.
//
// Thread safety: once parsed a Revision never changes, and its one cache (the canonical text) is
// filled at most once with an atomic hand-over, so any number of threads may read the same
// Revision at the same time through a RevisionPtr. Notebooks on all threads share them.
class Revision {
 public:
  // Checks one revision object and wraps it. Throws a format Failure: "Expected a JSON object",
  // "Invalid revision", "Unknown record kind", the settings messages, the entry messages or
  // "Item identity mismatch".
  static Revision parse(Value value);

  const std::string& id() const { return *_id; }
  const std::string& key() const { return *_key; }
  const std::string& modified() const { return *_modified; }
  bool deleted() const { return data().isNull(); }
  // The parents without repeats, in the order of their first mention; views into record().
  const std::vector<std::string_view>& parents() const { return _parents; }
  // Null for a deletion, otherwise the data map.
  const Value& data() const { return *_data; }
  // The whole record as parsed (a map).
  const Value& record() const { return _record; }
  // canonical(record()), computed on first use and kept. Safe to call from several threads at
  // once: one computed text wins and every caller gets that one.
  const std::string& canonicalRecord() const;
  bool isItem() const { return _key->starts_with("item:"); }
  // Whether both records have the same canonical text: compared as texts when both are written
  // already, otherwise as values, so that the comparison writes no text. Fails only as
  // canonicalRecord() would.
  bool sameRecord(const Revision& other) const;

  // A copy that shares nothing with this one. Not needed for handing a revision to another
  // thread (sharing is safe); kept for callers that want an object of their own.
  Revision clone() const { return *this; }

  Revision(const Revision& other);
  Revision(Revision&& other) noexcept;
  Revision& operator=(const Revision& other);
  Revision& operator=(Revision&& other) noexcept;
  ~Revision();

 private:
  Revision() = default;

  // Points the accessors and the parents at the members of _record.
  void _bind();

  Value _record;
  // Views into _record, whose map entries stay where they are when the record is moved.
  const std::string* _id = nullptr;
  const std::string* _key = nullptr;
  const std::string* _modified = nullptr;
  const Value* _data = nullptr;
  std::vector<std::string_view> _parents;
  // Null until canonicalRecord() first runs; then owned by this revision and never replaced.
  mutable std::atomic<const std::string*> _canonical{nullptr};
};

using RevisionPtr = std::shared_ptr<const Revision>;

}  // namespace pelmora
