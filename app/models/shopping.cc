// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/shopping.h"

#include <unordered_set>

#include "app/models/ids.h"
#include "app/models/text_utils.h"

namespace pelmora {
namespace {

std::string rowText(const Value& row) {
  const Value* text = row.get("text");
  const std::string* s = text ? text->ifString() : nullptr;
  return s ? *s : std::string();
}

}  // namespace

std::string shoppingName(std::string_view text) {
  return collapseSpace(text);
}

std::string shoppingKey(std::string_view text) {
  return lowerCase(shoppingName(text));
}

ValueList shoppingItems(const ValueMap& data) {
  const Value* items = data.find("shoppingItems");
  const ValueList* list = items ? items->ifList() : nullptr;
  if (!list) return {};
  ValueList out;
  for (const Value& item : *list) {
    if (item.isMap()) out.push_back(item);
  }
  return out;
}

std::string shoppingPreview(const ValueMap& data) {
  std::string out;
  for (const Value& item : shoppingItems(data)) {
    if (!out.empty()) out += '\n';
    const Value* checked = item.get("checked");
    const bool isChecked = checked && checked->ifBool() && *checked->ifBool();
    out += isChecked ? "\u2611 " : "\u2610 ";
    out += rowText(item);
  }
  const Value* body = data.find("body");
  if (const std::string* text = body ? body->ifString() : nullptr; text && !text->empty()) {
    if (!out.empty()) out += '\n';
    out += *text;
  }
  return out;
}

ValueList addShoppingItem(const ValueList& items, std::string_view text) {
  const std::string name = shoppingName(text);
  if (name.empty()) return items;
  const std::string key = lowerCase(name);
  ValueList out = items;
  for (Value& item : out) {
    if (item.isMap() && shoppingKey(rowText(item)) == key) {
      item.asMap().set("checked", false);
      return out;
    }
  }
  out.push_back(ValueMap{{"id", newUuid()}, {"text", name}, {"checked", false}});
  return out;
}

ValueList mergePackingRows(const ValueList& rows, const ValueList& added) {
  ValueList out = rows;
  std::unordered_set<std::string> keys;
  for (const Value& row : rows) keys.insert(shoppingKey(rowText(row)));
  for (const Value& row : added) {
    if (!row.isMap() || !keys.insert(shoppingKey(rowText(row))).second) continue;
    Value copy = row;
    copy.asMap().set("id", newUuid());
    copy.asMap().set("checked", false);
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace pelmora
