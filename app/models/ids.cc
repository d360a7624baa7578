// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/ids.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <climits>

#include "toolkit/failure.h"

namespace pelmora {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// OpenSSL keeps state per thread (random generators, error queues) and frees it when a thread
// ends, but only until its own clean-up at exit has run. Set up whole (its configuration
// included) before main, it registers that clean-up before the toolkit's worker threads exist, so
// the clean-up runs after they have been joined at exit rather than before.
[[maybe_unused]] const bool kCryptoReady =
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

void appendHex(std::string& out, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0f]);
  }
}

// 16 random bytes with the version (4) and variant (10xx) bits of RFC 4122 set.
std::array<std::uint8_t, 16> uuidBytes() {
  std::array<std::uint8_t, 16> bytes{};
  secureRandom(bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  return bytes;
}

}  // namespace

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  // The one-shot SHA256() has no failure path for in-memory input; it cannot be interrupted.
  SHA256(bytes.data(), bytes.size(), digest.data());
  std::string hex;
  hex.reserve(2 * digest.size());
  appendHex(hex, digest);
  return hex;
}

std::string sha256Hex(std::string_view bytes) {
  return sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void secureRandom(std::span<std::uint8_t> out) {
  // RAND_bytes takes an int length; larger requests are served in pieces.
  while (!out.empty()) {
    const std::size_t chunk = std::min<std::size_t>(out.size(), INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1) {
      throw Failure::crypto("Random number generation failed");
    }
    out = out.subspan(chunk);
  }
}

std::string newUuid() {
  const auto bytes = uuidBytes();
  const std::span<const std::uint8_t> all(bytes);
  std::string text;
  text.reserve(36);
  appendHex(text, all.subspan(0, 4));
  text.push_back('-');
  appendHex(text, all.subspan(4, 2));
  text.push_back('-');
  appendHex(text, all.subspan(6, 2));
  text.push_back('-');
  appendHex(text, all.subspan(8, 2));
  text.push_back('-');
  appendHex(text, all.subspan(10, 6));
  return text;
}

std::string newEntryId() {
  const auto bytes = uuidBytes();
  std::string text;
  text.reserve(32);
  appendHex(text, bytes);
  return text;
}

}  // namespace pelmora
