// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/value.h"

namespace pelmora {

// Whether canonical(a) == canonical(b), decided on the values wherever their structure settles it
// (maps by their keys in any order, lists by position, texts by their bytes, integers by value),
// so that comparing revisions writes no text. Doubles, which canonical writes in shortest form,
// values of different types and what canonical refuses (Bytes, nesting deeper than kMaxJsonDepth)
// are compared through canonical itself where the comparison reaches them, and fail as it does.
// Pure function, safe on any thread.
bool canonicallyEqual(const Value& a, const Value& b);

}  // namespace pelmora
