// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/revision.h"

#include <algorithm>

#include "app/models/entry_validation.h"
#include "app/models/json.h"
#include "app/models/settings.h"
#include "app/models/utc_time.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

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
  bool valid = id && key && parents && parents->isList() && modified && modified->isString() &&
               isIsoDateOrDateTime(modified->asString()) && data;
  if (valid) {
    for (const Value& parent : parents->asList()) valid = valid && parent.isString();
  }
  if (!valid) throw Failure::format("Invalid revision");

  const bool isConfig = *key == "config";
  if (!isConfig && !key->starts_with("item:")) throw Failure::format("Unknown record kind");
  if (!data->isNull()) {
    const ValueMap* map = data->ifMap();
    if (!map) throw Failure::format("Expected a JSON object");
    if (isConfig) {
      validateSettings(*map);
    } else {
      validateItem(*map);
      if (std::string_view(*key).substr(5) != map->at("id").asString()) {
        throw Failure::format("Item identity mismatch");
      }
    }
  }

  Revision revision;
  revision._id = *id;
  revision._key = *key;
  revision._modified = modified->asString();
  // Parent lists are short; a scan finds repeats without building a set.
  for (const Value& parent : parents->asList()) {
    const std::string& id = parent.asString();
    if (std::find(revision._parents.begin(), revision._parents.end(), id) ==
        revision._parents.end()) {
      revision._parents.push_back(id);
    }
  }
  revision._record = std::move(value);
  return revision;
}

const std::string& Revision::canonicalRecord() const {
  if (!_canonical) _canonical = canonical(_record);
  return *_canonical;
}

}  // namespace pelmora
