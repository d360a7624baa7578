// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "toolkit/value.h"

namespace pelmora {

// Item rows of shopping and packing lists are maps {"id", "text", "checked"} under the entry's
// "shoppingItems". Two rows are the same item when their `shoppingKey`s are equal. Pure
// functions returning copies; any thread.

// The item text trimmed, with every run of white space replaced by one space.
std::string shoppingName(std::string_view text);
// The lower-case `shoppingName`.
std::string shoppingKey(std::string_view text);

// Copies of the maps in "shoppingItems"; empty when the entry has none.
ValueList shoppingItems(const ValueMap& data);

// One line per item ("☑" or "☐", a space, the text), then the body when it is not empty.
std::string shoppingPreview(const ValueMap& data);

// Adds an item named `shoppingName(text)`: unchanged for an empty name; when an item with the
// same key exists, that item is unchecked instead; otherwise a new unchecked item with a random
// UUID is appended.
ValueList addShoppingItem(const ValueList& items, std::string_view text);

// `rows` followed by each row of `added` whose key is not yet present, as a new unchecked row
// with a random UUID.
ValueList mergePackingRows(const ValueList& rows, const ValueList& added);

}  // namespace pelmora
