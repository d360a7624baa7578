// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/revision_facts.h"

namespace pelmora {

// Takes the first eight bytes big-endian. UTF-8 lead bytes 0xf0–0xf7 (characters beyond U+FFFF,
// surrogate pairs in UTF-16) move down by 2, and 0xee/0xef (U+E000–U+FFFF) move up by 8. For
// example, an emoji's lead 0xf0 becomes 0xee and ranks below U+FF01's lead 0xef, which becomes
// 0xf7.
std::uint64_t utf16OrderPrefix(std::string_view text) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    std::uint64_t byte = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    if (byte >= 0xf0 && byte <= 0xf7) {
      byte -= 2;
    } else if (byte == 0xee || byte == 0xef) {
      byte += 8;
    }
    prefix = prefix << 8 | byte;
  }
  return prefix;
}

RevisionFacts RevisionFacts::of(const Revision& revision) {
  RevisionFacts facts;
  const std::string_view modified = revision.modified();
  for (std::size_t i = 0; i < kModifiedBytes; ++i) {
    const std::uint64_t byte = i < modified.size() ? static_cast<std::uint8_t>(modified[i]) : 0u;
    // Byte i goes into word i / 8, shifted in from the right, so byte 9 lands in modified[1] as
    // its second-highest byte.
    facts.modified[i / 8] = facts.modified[i / 8] << 8 | byte;
  }
  facts.modifiedLength = static_cast<std::uint32_t>(modified.size());
  facts.deleted = revision.deleted();
  facts.item = revision.isItem();
  if (facts.item && !facts.deleted) {
    const Value* refs = revision.data().get("attachments");
    const ValueList* list = refs ? refs->ifList() : nullptr;
    facts.attaches = list && !list->empty();
  }
  const std::string_view key = revision.key();
  // Skips "item:" so entries order by their id alone.
  facts.keyOrder = utf16OrderPrefix(facts.item ? key.substr(5) : key);
  facts.idOrder = utf16OrderPrefix(revision.id());
  return facts;
}

}  // namespace pelmora
