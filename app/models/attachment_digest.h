// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace pelmora {

// The decoded length of an attachment blob after checking its base64 text against `hash` (the
// lowercase hex SHA-256 of the bytes). Fails exactly as checkedAttachment does, with a format
// Failure "Attachment exceeds 8 MiB", "Invalid base64 data" or "Attachment checksum mismatch",
// but decodes and hashes the text in small pieces instead of holding all its bytes at once.
// Thread-safe.
std::size_t verifiedAttachmentLength(std::string_view hash, std::string_view base64);

}  // namespace pelmora
