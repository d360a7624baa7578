// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/revision.h"
#include "toolkit/value.h"

namespace pelmora {

// What the conflicts screen shows of one competing version, read out of its revision: the card is
// built from it and the differences between versions are computed on it, so that what is marked
// as changed is exactly what is shown. Texts are as stored (translation is the screen's part).
// A plain value that owns its texts; built on the main thread, compared on any thread.
struct ConflictVersion {
  struct Attachment {
    std::string hash;
    std::string name;
    std::string mime;
    std::int64_t size = 0;
  };

  bool deleted = false;
  // The shared settings ("config") rather than an entry.
  bool settings = false;
  // The revision's "modifiedUtc" text.
  std::string modified;

  // Settings: the map as JSON indented by two spaces.
  std::string settingsJson;

  // Entry: the fields the card lists. Absent texts are empty.
  std::string title;
  // The shopping preview for section "shopping", otherwise the body.
  std::string preview;
  std::string section;
  std::vector<std::string> tags;
  bool done = false;
  std::string store;
  std::string subject;
  bool favorite = false;
  std::string yield;
  std::vector<std::string> ingredients;
  std::vector<Attachment> attachments;
  std::optional<std::string> dueDate;
  std::optional<std::string> codeLanguage;
  std::optional<std::string> flag;

  bool recipe() const { return section == "recipe"; }
};

// The version that `revision` holds. Never fails: a value of an unexpected type reads as absent.
ConflictVersion conflictVersion(const Revision& revision);

// `value` as JSON text indented by two spaces per level, one member or element per line, keys in
// the map's order, texts with the standard escapes; "{}" and "[]" for empty ones. Byte values,
// which JSON cannot hold, are written as null.
std::string indentedJson(const Value& value);

}  // namespace pelmora
