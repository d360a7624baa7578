// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/legacy_import.h"

#include <array>
#include <unordered_set>

#include "app/models/entry_validation.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/models/sections.h"
#include "app/models/text_utils.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

// The key names are ASCII, so ASCII folding matches them exactly as full case folding would.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

constexpr std::array<std::string_view, 8> kKnownFields = {
    "id", "section", "title", "body", "done", "createdutc", "modifiedutc", "tags"};

bool isKnownField(std::string_view lowerKey) {
  for (std::string_view known : kKnownFields) {
    if (known == lowerKey) return true;
  }
  return false;
}

// The value of a known field, matched in any letter case; the last spelling in the item wins.
const Value* field(const ValueMap& item, std::string_view lowerName) {
  const Value* found = nullptr;
  for (const auto& [key, value] : item) {
    if (asciiLower(key) == lowerName) found = &value;
  }
  return found;
}

bool isOne(const Value* value) {
  if (!value) return false;
  if (const std::int64_t* i = value->ifInt()) return *i == 1;
  if (const double* d = value->ifDouble()) return *d == 1.0;
  return false;
}

// The section of a legacy item: its name lower-cased with one trailing "s" removed, when that
// names a section. The diary is the exception: legacy items were never encrypted, so a diary
// item becomes a journal entry instead of one that could never pass the entry check.
struct SectionChoice {
  std::string section;
  bool recognised;
};

SectionChoice chooseSection(const Value* value) {
  const std::string* text = value ? value->ifString() : nullptr;
  if (!text) return {"note", false};
  std::string name = lowerCase(*text);
  if (name.ends_with('s')) name.pop_back();
  if (name == "diary") return {"journal", false};
  if (isSectionName(name)) return {name, true};
  return {"note", false};
}

Value orDefault(const Value* value, Value fallback) {
  return value && !value->isNull() ? *value : fallback;
}

}  // namespace

ValueMap convertLegacyItem(const ValueMap& item) {
  ValueMap entry;
  for (const auto& [key, value] : item) {
    if (!isKnownField(asciiLower(key))) entry.set(key, value);
  }
  const Value* section = field(item, "section");
  const SectionChoice choice = chooseSection(section);
  entry.set("id", orDefault(field(item, "id"), Value()));
  entry.set("section", choice.section);
  if (section && !choice.recognised) entry.set("legacySection", *section);
  entry.set("title", orDefault(field(item, "title"), Value("")));
  entry.set("body", orDefault(field(item, "body"), Value("")));
  entry.set("done", orDefault(field(item, "done"), Value(false)));
  entry.set("tags", orDefault(field(item, "tags"), Value(ValueList{})));
  entry.set("createdUtc", orDefault(field(item, "createdutc"), Value()));
  entry.set("modifiedUtc", orDefault(field(item, "modifiedutc"), Value()));
  return entry;
}

Notebook importLegacyItems(const ValueMap& document) {
  const Value* version = nullptr;
  const Value* items = nullptr;
  ValueMap legacyMetadata;
  for (const auto& [key, value] : document) {
    const std::string lower = asciiLower(key);
    if (lower == "version") {
      version = &value;
    } else if (lower == "items") {
      items = &value;
    } else {
      legacyMetadata.set(key, value);
    }
  }
  if (!isOne(version) || !items || !items->isList()) {
    throw Failure::format("Unsupported legacy format");
  }

  Notebook notebook;
  if (!legacyMetadata.empty()) notebook.setMetadata("legacyMetadata", std::move(legacyMetadata));
  std::unordered_set<std::string> seen;
  for (const Value& item : items->asList()) {
    if (item.isNull()) continue;
    if (!item.isMap()) throw Failure::format("Expected a JSON object");
    ValueMap entry = convertLegacyItem(item.asMap());
    validateItem(entry);
    const std::string id = entry.at("id").asString();
    if (!seen.insert(id).second) throw Failure::format("Duplicate item");
    const Value modified = entry.at("modifiedUtc");
    const std::string revisionId = "legacy-" + sha256Hex(canonical(Value(entry)));
    ValueMap record{{"revision", revisionId},
                    {"key", "item:" + id},
                    {"parents", ValueList{}},
                    {"modifiedUtc", modified},
                    {"data", std::move(entry)}};
    notebook.insert(Revision::parse(Value(std::move(record))));
  }
  return notebook;
}

}  // namespace pelmora
