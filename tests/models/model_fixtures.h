// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/models/json.h"
#include "toolkit/failure.h"
#include "toolkit/value.h"

namespace pelmora::testing {

// A complete, valid note with entry id `id`.
inline ValueMap validEntry(const std::string& id = "e1", const std::string& title = "Title") {
  return ValueMap{{"id", id},
                  {"section", "note"},
                  {"title", title},
                  {"body", "Body"},
                  {"done", false},
                  {"tags", ValueList{}},
                  {"createdUtc", "2024-01-01T10:00:00.000Z"},
                  {"modifiedUtc", "2024-01-01T10:00:00.000Z"}};
}

inline ValueMap with(ValueMap map, const std::string& key, Value value) {
  map.set(key, std::move(value));
  return map;
}

inline ValueMap without(ValueMap map, const std::string& key) {
  map.erase(key);
  return map;
}

// A revision record of `key` ("item:<id>" or "config").
inline ValueMap record(const std::string& revision, const std::string& key, Value data,
                       std::vector<std::string> parents = {},
                       const std::string& modified = "2024-01-01T10:00:00.000Z") {
  ValueList parentList;
  for (auto& p : parents) parentList.emplace_back(p);
  return ValueMap{{"revision", revision},
                  {"key", key},
                  {"parents", std::move(parentList)},
                  {"modifiedUtc", modified},
                  {"data", std::move(data)}};
}

// A notebook document holding `records`, with optional blobs and extra top-level keys.
inline std::string document(ValueList records, ValueMap blobs = {}, ValueMap extra = {}) {
  ValueMap doc = std::move(extra);
  doc.set("format", "app.tarvo.pelmora");
  doc.set("version", 2);
  doc.set("revisions", std::move(records));
  if (!blobs.empty()) doc.set("attachmentBlobs", std::move(blobs));
  return canonical(Value(std::move(doc)));
}

// Runs `fn` and returns the message of the format Failure it throws ("" when none, "<kind>" when
// another kind).
inline std::string formatFailure(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Failure& failure) {
    if (failure.kind() != FailureKind::Format) return "<other kind> " + failure.message();
    return failure.message();
  }
  return "";
}

}  // namespace pelmora::testing
