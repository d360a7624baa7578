// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "toolkit/value.h"

namespace pelmora {

// A formatted body is a list of blocks under "bodyBlocks": {"type": "text", "text": …} or
// {"type": "image", "hash": …}, with further keys carrying formatting.

// The blocks in order with adjacent text blocks that differ only in their text joined, empty
// plain text blocks dropped, and one empty text block when nothing is left.
ValueList normalizeDocument(const ValueList& blocks);

// The texts of all text blocks, concatenated without separators.
std::string documentText(const ValueList& blocks);

}  // namespace pelmora
