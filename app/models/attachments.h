// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/value.h"

namespace pelmora {

// One attachment holds at most 8 MiB; its base64 text at most the padded length of that.
inline constexpr std::size_t kMaxAttachmentBytes = 8'388'608;
inline constexpr std::size_t kMaxAttachmentBase64 = 11'184'812;

// Copies of the reference maps in the entry's "attachments" list; empty when it has none.
ValueList attachmentRefs(const ValueMap& data);

// The name of an attachment's bytes: their SHA-256 digest as 64 lowercase hex digits.
std::string attachmentHash(std::span<const std::uint8_t> bytes);

// The mime type for a file name, judged by its extension only.
std::string attachmentMime(std::string_view fileName);

// The bytes of a blob, checked against its hash. Throws a format Failure: "Attachment exceeds
// 8 MiB" for an over-long text, the base64 decoder's failure for a malformed one, "Attachment
// checksum mismatch" when the bytes are too many or do not have `hash`.
Bytes checkedAttachment(std::string_view hash, std::string_view base64);

// True for 64 lowercase hexadecimal digits.
bool isSha256Hex(std::string_view text);

}  // namespace pelmora
