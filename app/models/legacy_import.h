// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/models/notebook.h"
#include "toolkit/value.h"

namespace pelmora {

// Converts the older flat item list ({"version": 1, "items": [...]}, keys in any letter case)
// into a notebook with one parentless revision per item. Revision ids are digests of the
// converted entries, so the same file gives the same revisions on every device and every time.
// Throws a format Failure: "Unsupported legacy format", "Expected a JSON object", "Duplicate
// item" or the entry check's messages. Pure function; any thread.
Notebook importLegacyItems(const ValueMap& document);

// The entry data of one legacy item, before it is checked.
ValueMap convertLegacyItem(const ValueMap& item);

}  // namespace pelmora
