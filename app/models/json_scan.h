// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstring>

namespace pelmora::json_scan {

// The bytes that end a plain run of JSON string text: the double quote, the backslash and the
// control characters below U+0020. The reader stops at them; the canonical writer escapes exactly
// these and copies everything else as it is.
inline bool isSpecial(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || c == '"' || c == '\\';
}

// Sixteen bytes compared at once (SSE2, NEON or plain words, as the compiler sees fit).
using Block = unsigned char __attribute__((vector_size(16)));

inline Block specialBytes(const char* p) {
  Block bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return (bytes < 0x20) | (bytes == '"') | (bytes == '\\');
}

// The offset of the first special byte of the sixteen at `p`, or 16 when there is none.
inline unsigned firstSpecialInBlock(const char* p) {
  const Block hits = specialBytes(p);
  std::uint64_t halves[2];
  std::memcpy(halves, &hits, sizeof halves);
  // Each hit is a whole byte of ones; the lowest-addressed one is the first in memory order.
  const auto firstByte = [](std::uint64_t word) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<unsigned>(__builtin_ctzll(word)) / 8;
#else
    return static_cast<unsigned>(__builtin_clzll(word)) / 8;
#endif
  };
  if (halves[0] != 0) return firstByte(halves[0]);
  if (halves[1] != 0) return 8 + firstByte(halves[1]);
  return 16;
}

// True when one of the sixty-four bytes at `p` is special: one branch for four blocks.
inline bool lineHasSpecial(const char* p) {
  Block hits{};
  for (int block = 0; block < 4; ++block) hits |= specialBytes(p + 16 * block);
  std::uint64_t halves[2];
  std::memcpy(halves, &hits, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// The first special byte in [begin, end), or end. Blobs are megabytes of text without a single
// one, so whole lines and blocks are skipped.
inline const char* firstSpecial(const char* begin, const char* end) {
  const char* p = begin;
  while (end - p >= 64 && !lineHasSpecial(p)) {
    // Long texts come from memory faster when asked for ahead than when the processor guesses.
    __builtin_prefetch(p + 2048);
    p += 64;
  }
  while (end - p >= 16) {
    const unsigned offset = firstSpecialInBlock(p);
    if (offset < 16) return p + offset;
    p += 16;
  }
  while (p != end && !isSpecial(*p)) ++p;
  return p;
}

}  // namespace pelmora::json_scan
