// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/revision.h"

#include <algorithm>
#include <utility>

#include "app/models/canonical_equal.h"
#include "app/models/entry_validation.h"
#include "app/models/json.h"
#include "app/models/settings.h"
#include "app/models/utc_time.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

// Yields the text under `key` only when it is present, a string and not empty; a missing key,
// another type or "" all give nullptr, so one test covers every case.
const std::string* nonEmptyText(const ValueMap& map, std::string_view key) {
  const Value* value = map.find(key);
  const std::string* text = value ? value->ifString() : nullptr;
  return text && !text->empty() ? text : nullptr;
}

}  // namespace

Revision Revision::parse(Value value) {
  const ValueMap* record = value.ifMap();
  if (!record) throw Failure::format("Expected a JSON object");
  const std::string* id = nonEmptyText(*record, "revision");
  const std::string* key = nonEmptyText(*record, "key");
  const Value* parents = record->find("parents");
  const Value* modified = record->find("modifiedUtc");
  const Value* data = record->find("data");
  // Every field must be present, and "modifiedUtc" must pass isIsoDateOrDateTime. "data" may hold
  // any value here; its shape is checked below once the record kind is known.
  bool valid = id && key && parents && parents->isList() && modified && modified->isString() &&
               isIsoDateOrDateTime(modified->asString()) && data;
  if (valid) {
    // Every parent must be a string; an empty parent list passes.
    for (const Value& parent : parents->asList()) valid = valid && parent.isString();
  }
  if (!valid) throw Failure::format("Invalid revision");

  const bool isConfig = *key == "config";
  // Any key other than "config" must start with "item:", the prefix that isItem() and the
  // substr(5) below rely on.
  if (!isConfig && !key->starts_with("item:")) throw Failure::format("Unknown record kind");
  // Null data marks a deletion, so neither the settings checks nor the entry checks run on it.
  if (!data->isNull()) {
    const ValueMap* map = data->ifMap();
    if (!map) throw Failure::format("Expected a JSON object");
    if (isConfig) {
      validateSettings(*map);
    } else {
      validateItem(*map);
      // Skips the five bytes of "item:", so the key "item:abc" must go with a data "id" of "abc".
      if (std::string_view(*key).substr(5) != map->at("id").asString()) {
        throw Failure::format("Item identity mismatch");
      }
    }
  }

  Revision revision;
  revision._record = std::move(value);
  // The views must be bound only after the value is moved into _record, because they point into
  // _record's storage.
  revision._bind();
  return revision;
}

void Revision::_bind() {
  const ValueMap& record = _record.asMap();
  _id = &record.find("revision")->asString();
  _key = &record.find("key")->asString();
  _modified = &record.find("modifiedUtc")->asString();
  _data = record.find("data");
  // Parent lists are short; a scan finds repeats without building a set.
  const ValueList& parents = record.find("parents")->asList();
  _parents.clear();
  _parents.reserve(parents.size());
  for (const Value& parent : parents) {
    const std::string_view id = parent.asString();
    // A linear search keeps the first mention and drops later ones, so ["a","b","a"] becomes
    // ["a","b"].
    if (std::find(_parents.begin(), _parents.end(), id) == _parents.end()) _parents.push_back(id);
  }
}

// Rebinds the views to this object's own copy of the record. It then carries over a cached text if
// the other already has one; the acquire load pairs with the publishing exchange in
// canonicalRecord.
Revision::Revision(const Revision& other) : _record(other._record) {
  _bind();
  if (const std::string* text = other._canonical.load(std::memory_order_acquire)) {
    _canonical.store(new std::string(*text), std::memory_order_relaxed);
  }
}

// The source is left with null views and no cache, and the text it cached now belongs to this
// object.
Revision::Revision(Revision&& other) noexcept
    : _record(std::move(other._record)),
      _id(std::exchange(other._id, nullptr)),
      _key(std::exchange(other._key, nullptr)),
      _modified(std::exchange(other._modified, nullptr)),
      _data(std::exchange(other._data, nullptr)),
      _parents(std::move(other._parents)),
      _canonical(other._canonical.exchange(nullptr, std::memory_order_acq_rel)) {}

Revision& Revision::operator=(const Revision& other) {
  // Builds a full copy first and then moves it in, so a copy that throws leaves this object
  // unchanged.
  if (this != &other) *this = Revision(other);
  return *this;
}

Revision& Revision::operator=(Revision&& other) noexcept {
  if (this == &other) return *this;
  _record = std::move(other._record);
  _id = std::exchange(other._id, nullptr);
  _key = std::exchange(other._key, nullptr);
  _modified = std::exchange(other._modified, nullptr);
  _data = std::exchange(other._data, nullptr);
  _parents = std::move(other._parents);
  // Takes over the other's cached text and deletes the one this object held before.
  delete _canonical.exchange(other._canonical.exchange(nullptr, std::memory_order_acq_rel),
                             std::memory_order_acq_rel);
  return *this;
}

// The cached text is owned here and is freed only when the revision goes.
Revision::~Revision() {
  delete _canonical.load(std::memory_order_acquire);
}

bool Revision::sameRecord(const Revision& other) const {
  if (this == &other) return true;
  const std::string* mine = _canonical.load(std::memory_order_acquire);
  const std::string* theirs = other._canonical.load(std::memory_order_acquire);
  // Texts are compared only when both are already cached, so this call never fills either cache.
  if (mine && theirs) return *mine == *theirs;
  return canonicallyEqual(_record, other._record);
}

const std::string& Revision::canonicalRecord() const {
  if (const std::string* text = _canonical.load(std::memory_order_acquire)) return *text;
  // Threads that race here each write the text; the first to publish it wins and the others
  // drop theirs, so the text a caller got stays valid for the revision's lifetime.
  auto mine = std::make_unique<const std::string>(canonical(_record));
  const std::string* expected = nullptr;
  if (_canonical.compare_exchange_strong(expected, mine.get(), std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
    // The released pointer is now owned by _canonical and is freed by the destructor.
    return *mine.release();
  }
  // On a lost race, `expected` holds the winner's text, and `mine` is freed when it leaves scope.
  return *expected;
}

}  // namespace pelmora
