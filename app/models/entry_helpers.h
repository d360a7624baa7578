// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/value.h"

namespace pelmora {

// Small readers of the entry data map. Pure functions; any thread.

// The text under `key`, or an empty text when it is missing or not a text. The reference lives
// as long as `data`.
const std::string& textField(const ValueMap& data, std::string_view key);

// The text under `key` of an entry's data value, or null when `data` is no map or the member is
// missing or not a text. The pointer lives as long as `data`.
const std::string* textMember(const Value& data, std::string_view key);

// The "section" text of an entry's data value; empty when there is none.
std::string sectionOf(const Value& data);

// Whether the value under `key` is the boolean true.
bool flagField(const ValueMap& data, std::string_view key);

// The number of lines of a code text: parts when split at "\n" (an empty text is one line).
std::size_t codeLineCount(std::string_view text);

// The stored tags of a tag text as the editor turns it into them: split at commas, each part
// trimmed, empty parts and repeats (after the first) dropped, in the order written.
std::vector<std::string> tagsFromText(std::string_view text);

// Copies of the maps in the list under `key` (such as "travelEvents"); empty when there is none.
ValueList journalRows(const ValueMap& data, std::string_view key);

// The text the home screen searches: title, body, code language, tags, shop, subject,
// ingredients, the item texts of shopping and packing lists, destination and the text and body
// of every trip or journal row, joined with single spaces.
std::string entrySearchText(const ValueMap& data);

}  // namespace pelmora
