// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/value.h"

namespace pelmora {

// An attachment reference together with the file's content as padded standard base64 text, as
// the editors receive pictures from files and from the clipboard. A plain value.
struct JournalImage {
  std::string hash;  // SHA-256 of the bytes, 64 lowercase hex digits
  std::string name;
  std::int64_t size = 0;
  std::string mime;
  std::string base64;

  // The reference map {"hash", "name", "size", "mime"} stored in an entry's "attachments".
  ValueMap reference() const {
    return ValueMap{{"hash", hash}, {"name", name}, {"size", Value(size)}, {"mime", mime}};
  }

  friend bool operator==(const JournalImage&, const JournalImage&) = default;
};

}  // namespace pelmora
