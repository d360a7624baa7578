// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// The text of a tag field with its selection, as byte offsets into the UTF-8 text
// (selectionStart <= selectionEnd <= text.size(); equal offsets are a plain cursor).
struct TagFieldValue {
  std::string text;
  std::size_t selectionStart = 0;
  std::size_t selectionEnd = 0;

  friend bool operator==(const TagFieldValue&, const TagFieldValue&) = default;
};

// The completion rules of the comma-separated tag field: which known tags to offer for the tag
// under the cursor, and the text after choosing one. Pure functions; any thread.
class TagCompletion {
 public:
  // The suggestions (trimmed, first spelling of each lower-case form) that contain the current
  // tag's text, leaving out those already used elsewhere in the text, sorted by their lower-case
  // form. None when the selection reaches past the current tag.
  static std::vector<std::string> options(const TagFieldValue& value,
                                          const std::vector<std::string>& suggestions);

  // The value after replacing the current tag with `tag`, with the cursor right behind it (or
  // behind the ", " that closes it at the end of the text). A selection reaching past the
  // current tag leaves the text as it is, with the cursor at the selection end.
  static TagFieldValue complete(const TagFieldValue& value, std::string_view tag);
};

}  // namespace pelmora
