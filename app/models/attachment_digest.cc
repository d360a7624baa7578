// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/attachment_digest.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// A multiple of three that stays in the first-level cache together with the text being read.
constexpr std::size_t kPieceBytes = 24'576;

std::string hexOf(std::span<const std::uint8_t> bytes) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (std::uint8_t byte : bytes) {
    hex.push_back(kHexDigits[byte >> 4]);
    hex.push_back(kHexDigits[byte & 0x0f]);
  }
  return hex;
}

}  // namespace

std::size_t verifiedAttachmentLength(std::string_view hash, std::string_view base64) {
  if (base64.size() > kMaxAttachmentBase64) throw Failure::format("Attachment exceeds 8 MiB");
  const DigestContext context(EVP_MD_CTX_new());
  // Hashing in memory fails only when OpenSSL cannot allocate.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::bad_alloc();
  }
  std::array<std::uint8_t, kPieceBytes> piece;
  const std::size_t length =
      base64DecodeInPieces(base64, piece, [&](std::span<const std::uint8_t> bytes) {
        if (EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) {
          throw std::bad_alloc();
        }
      });
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  if (EVP_DigestFinal_ex(context.get(), digest.data(), nullptr) != 1) throw std::bad_alloc();
  if (length > kMaxAttachmentBytes || hexOf(digest) != hash) {
    throw Failure::format("Attachment checksum mismatch");
  }
  return length;
}

}  // namespace pelmora
