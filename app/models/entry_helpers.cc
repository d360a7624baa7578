// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/entry_helpers.h"

#include <algorithm>

#include "app/models/shopping.h"
#include "app/models/text_utils.h"

namespace pelmora {

const std::string& textField(const ValueMap& data, std::string_view key) {
  static const std::string empty;
  const Value* value = data.find(key);
  const std::string* text = value ? value->ifString() : nullptr;
  return text ? *text : empty;
}

const std::string* textMember(const Value& data, std::string_view key) {
  const Value* value = data.get(key);
  return value ? value->ifString() : nullptr;
}

std::string sectionOf(const Value& data) {
  const std::string* section = textMember(data, "section");
  return section ? *section : std::string();
}

bool flagField(const ValueMap& data, std::string_view key) {
  const Value* value = data.find(key);
  const bool* flag = value ? value->ifBool() : nullptr;
  return flag && *flag;
}

namespace {

std::string textOf(const Value* value) {
  const std::string* text = value ? value->ifString() : nullptr;
  return text ? *text : std::string();
}

// The texts of a list joined with spaces; elements that are not texts are left out.
std::string joinedTexts(const Value* value) {
  const ValueList* list = value ? value->ifList() : nullptr;
  std::string out;
  if (!list) return out;
  bool first = true;
  for (const Value& element : *list) {
    const std::string* text = element.ifString();
    if (!text) continue;
    if (!first) out += ' ';
    out += *text;
    first = false;
  }
  return out;
}

}  // namespace

std::size_t codeLineCount(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::vector<std::string> tagsFromText(std::string_view text) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view tag = trimSpace(text.substr(start, comma - start));
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) {
      tags.emplace_back(tag);
    }
    start = comma + 1;
  }
  return tags;
}

ValueList journalRows(const ValueMap& data, std::string_view key) {
  const Value* rows = data.find(key);
  const ValueList* list = rows ? rows->ifList() : nullptr;
  if (!list) return {};
  ValueList out;
  for (const Value& row : *list) {
    if (row.isMap()) out.push_back(row);
  }
  return out;
}

std::string entrySearchText(const ValueMap& data) {
  const std::string section = textOf(data.find("section"));
  std::string items;
  if (section == "shopping" || section == "packing") {
    bool first = true;
    for (const Value& item : shoppingItems(data)) {
      if (!first) items += ' ';
      items += textOf(item.get("text"));
      first = false;
    }
  }
  std::string events;
  bool firstEvent = true;
  for (const Value& row : journalRows(data, "travelEvents")) {
    if (!firstEvent) events += ' ';
    events += textOf(row.get("text"));
    events += ' ';
    events += textOf(row.get("body"));
    firstEvent = false;
  }
  const std::string parts[] = {textOf(data.find("title")),
                               textOf(data.find("body")),
                               textOf(data.find("codeLanguage")),
                               joinedTexts(data.find("tags")),
                               textOf(data.find("shoppingStore")),
                               textOf(data.find("subject")),
                               joinedTexts(data.find("recipeIngredients")),
                               items,
                               textOf(data.find("destination")),
                               events};
  std::string out;
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    if (i > 0) out += ' ';
    out += parts[i];
  }
  return out;
}

}  // namespace pelmora
