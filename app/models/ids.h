// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pelmora {

// The SHA-256 digest of `bytes` as 64 lowercase hexadecimal digits. Thread-safe.
std::string sha256Hex(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::string_view bytes);

// Fills `out` from OpenSSL's cryptographically secure generator; throws
// Failure::crypto("Random number generation failed") when the generator cannot deliver.
// Thread-safe.
void secureRandom(std::span<std::uint8_t> out);

// A random version-4 UUID in its 36-character lowercase form
// ("xxxxxxxx-xxxx-4xxx-Nxxx-xxxxxxxxxxxx", N one of 8, 9, a, b). Same failure as secureRandom.
std::string newUuid();

// A random entry id: 32 lowercase hexadecimal digits (a version-4 UUID without its hyphens).
// Same failure as secureRandom.
std::string newEntryId();

}  // namespace pelmora
