// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/value.h"

namespace pelmora {

// One immutable version of the settings ("config") or of an entry ("item:" + id): the record
// {"revision", "key", "parents", "modifiedUtc", "data"} exactly as parsed, further keys included.
// Once parsed a Revision never changes, so notebooks on one thread share them through
// RevisionPtr. The lazily cached canonical text makes a Revision unsafe to share between
// threads: hand another thread a `clone()`.
class Revision {
 public:
  // Checks one revision object and wraps it. Throws a format Failure: "Expected a JSON object",
  // "Invalid revision", "Unknown record kind", the settings messages, the entry messages or
  // "Item identity mismatch".
  static Revision parse(Value value);

  const std::string& id() const { return _id; }
  const std::string& key() const { return _key; }
  const std::string& modified() const { return _modified; }
  bool deleted() const { return data().isNull(); }
  // The parents without repeats, in the order of their first mention.
  const std::vector<std::string>& parents() const { return _parents; }
  // Null for a deletion, otherwise the data map.
  const Value& data() const { return *_record.get("data"); }
  // The whole record as parsed (a map).
  const Value& record() const { return _record; }
  // canonical(record()), computed on first use and kept.
  const std::string& canonicalRecord() const;
  bool isItem() const { return _key.starts_with("item:"); }

  // A copy that shares nothing with this one, for handing to another thread.
  Revision clone() const { return *this; }

 private:
  Revision() = default;

  Value _record;
  std::string _id;
  std::string _key;
  std::string _modified;
  std::vector<std::string> _parents;
  mutable std::optional<std::string> _canonical;
};

using RevisionPtr = std::shared_ptr<const Revision>;

}  // namespace pelmora
