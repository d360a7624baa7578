// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "app/models/revision.h"

namespace pelmora {

// The first eight bytes of `text` as one number that orders like utf16Less (bytes moved to their
// UTF-16 rank, missing bytes as zero): where two such numbers differ, they order the texts.
std::uint64_t utf16OrderPrefix(std::string_view text);

// What the graph queries read of a revision, stored next to it in flat arrays so that listing and
// sorting entries touches no revision object. A plain value, computed once when the revision is
// stored.
struct RevisionFacts {
  static constexpr std::size_t kModifiedBytes = 32;

  // The first kModifiedBytes bytes of "modifiedUtc" as big-endian numbers (missing bytes as
  // zero), which order like the text wherever they differ, and the text's length.
  std::array<std::uint64_t, kModifiedBytes / 8> modified{};
  // utf16OrderPrefix of the key past "item:" for entries, of the whole key otherwise.
  std::uint64_t keyOrder = 0;
  // utf16OrderPrefix of the revision id, which puts the stored document's records in order.
  std::uint64_t idOrder = 0;
  std::uint32_t modifiedLength = 0;
  bool deleted = false;
  bool item = false;
  // An entry revision whose "attachments" is a list with references in it.
  bool attaches = false;

  static RevisionFacts of(const Revision& revision);
};

}  // namespace pelmora
