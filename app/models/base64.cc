// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/base64.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "toolkit/failure.h"

namespace pelmora {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<std::uint8_t, 256> kDecode = makeDecodeTable();

// The sextet of every byte already moved to its place in a group of four (position 0 holds the
// top six bits); bytes outside the alphabet set bits above the 24 of a group.
constexpr std::uint32_t kBadSextet = 0xff000000;
constexpr std::array<std::array<std::uint32_t, 256>, 4> makePlacedTables() {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (int position = 0; position < 4; ++position) {
    for (int c = 0; c < 256; ++c) {
      const std::uint8_t value = kDecode[c];
      tables[position][c] =
          value == kInvalid ? kBadSextet : std::uint32_t{value} << (18 - 6 * position);
    }
  }
  return tables;
}
constexpr auto kPlaced = makePlacedTables();

// Two output characters for every twelve bits, so that encoding looks up two pairs per group.
constexpr std::array<std::array<char, 2>, 4096> makePairTable() {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (int i = 0; i < 4096; ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3f]};
  return pairs;
}
constexpr auto kPairs = makePairTable();

[[noreturn]] void invalid() {
  throw Failure::format("Invalid base64 data");
}

std::uint32_t sextet(char c) {
  return kDecode[static_cast<unsigned char>(c)];
}

// Checks the framing (length, padding) and the final group, which is the only one that may hold
// padding, and returns the decoded length. The full groups before it are checked while decoding.
std::size_t checkedLength(std::string_view text) {
  if (text.size() % 4 != 0) invalid();
  if (text.empty()) return 0;
  const std::size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] == '=' ? 2 : 1;
  const std::string_view last = text.substr(text.size() - 4);
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4 - padding; ++i) {
    const std::uint32_t value = sextet(last[i]);
    if (value == kInvalid) invalid();
    bits = bits << 6 | value;
  }
  // Bits that no output byte uses must be zero, so that every byte string has one encoding.
  if ((padding == 1 && (bits & 0x3) != 0) || (padding == 2 && (bits & 0xf) != 0)) invalid();
  return text.size() / 4 * 3 - padding;
}

inline std::uint32_t group(const char* in) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  return kPlaced[0][bytes[0]] | kPlaced[1][bytes[1]] | kPlaced[2][bytes[2]] | kPlaced[3][bytes[3]];
}

// How far ahead of the block loops their input is prefetched.
constexpr std::size_t kPrefetchAhead = 2048;

// The vector path works on blocks of 32 characters, eight groups of three bytes, through GCC's
// vector extensions.
constexpr std::size_t kBlockChars = 32;
constexpr std::size_t kBlockGroups = kBlockChars / 4;
constexpr std::size_t kBlockBytes = kBlockGroups * 3;
// A block's 24 bytes are stored, and loaded for encoding, 16 at a time at offsets 0 and 12, which
// touches this many bytes past them.
constexpr std::size_t kBlockOverrun = 4;

using Chars = std::uint8_t __attribute__((vector_size(kBlockChars)));
using HalfChars = std::uint8_t __attribute__((vector_size(kBlockChars / 2)));
using Words = std::uint16_t __attribute__((vector_size(kBlockChars)));
using Quads = std::uint32_t __attribute__((vector_size(kBlockChars)));

// Decodes `blocks` blocks from `in` to `out`, and whether all of their characters were in the
// alphabet. Every byte is classified by ranges, so that no table is read and a whole block goes
// through each step at once; it is inlined into the wrappers below, which compile it for the
// instruction sets it runs with.
[[gnu::always_inline]] inline bool decodeBlocks(const char* in, std::size_t blocks,
                                                std::uint8_t* out) {
  Chars bad{};
  for (std::size_t b = 0; b < blocks; ++b, in += kBlockChars, out += kBlockBytes) {
    // Long texts come from memory faster when asked for ahead than when the processor guesses.
    __builtin_prefetch(in + kPrefetchAhead);
    Chars c;
    std::memcpy(&c, in, kBlockChars);
    const auto upper = reinterpret_cast<Chars>(static_cast<Chars>(c - 'A') <= 25);
    const auto lower = reinterpret_cast<Chars>(static_cast<Chars>(c - 'a') <= 25);
    const auto digit = reinterpret_cast<Chars>(static_cast<Chars>(c - '0') <= 9);
    const auto plus = reinterpret_cast<Chars>(c == '+');
    const auto slash = reinterpret_cast<Chars>(c == '/');
    bad |= ~(upper | lower | digit | plus | slash);
    // What each class adds to its characters to give their sextets (modulo 256).
    const Chars offset = (upper & std::uint8_t{256 - 'A'}) |
                         (lower & std::uint8_t{256 + 26 - 'a'}) | (digit & std::uint8_t{52 - '0'}) |
                         (plus & std::uint8_t{62 - '+'}) | (slash & std::uint8_t{63 - '/'});
    // Pairs of sextets into twelve bits, pairs of those into the three bytes of a group.
    auto pairs = reinterpret_cast<Words>(c + offset);
    pairs = (pairs & 0x3f) << 6 | pairs >> 8;
    auto groups = reinterpret_cast<Quads>(pairs);
    groups = (groups & 0xfff) << 12 | groups >> 16;
    // Each group's bytes in order at the start of its half, then the two halves.
    const auto bytes = reinterpret_cast<Chars>(groups);
    const Chars ordered =
        __builtin_shufflevector(bytes, bytes, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 3, 7, 11, 15,
                                18, 17, 16, 22, 21, 20, 26, 25, 24, 30, 29, 28, 19, 23, 27, 31);
    std::memcpy(out, &ordered, kBlockChars / 2);
    std::memcpy(out + kBlockBytes / 2, reinterpret_cast<const char*>(&ordered) + kBlockChars / 2,
                kBlockChars / 2);
  }
  std::uint64_t words[kBlockChars / 8];
  std::memcpy(words, &bad, kBlockChars);
  std::uint64_t any = 0;
  for (const std::uint64_t word : words) any |= word;
  return any == 0;
}

// Encodes `blocks` blocks of bytes from `in` to their characters at `out`.
[[gnu::always_inline]] inline void encodeBlocks(const std::uint8_t* in, std::size_t blocks,
                                                char* out) {
  for (std::size_t b = 0; b < blocks; ++b, in += kBlockBytes, out += kBlockChars) {
    __builtin_prefetch(in + kPrefetchAhead);
    // One group of three bytes in each 32-bit lane, first byte highest. The two halves are loaded
    // apart (bytes 0..15 and 12..27), so that each holds four groups where an in-lane byte
    // shuffle reaches them.
    HalfChars low;
    HalfChars high;
    std::memcpy(&low, in, kBlockChars / 2);
    std::memcpy(&high, in + kBlockBytes / 2, kBlockChars / 2);
    const auto groups = reinterpret_cast<Quads>(
        __builtin_shufflevector(low, high, 2, 1, 0, 0, 5, 4, 3, 3, 8, 7, 6, 6, 11, 10, 9, 9, 18, 17,
                                16, 16, 21, 20, 19, 19, 24, 23, 22, 22, 27, 26, 25, 25));
    // The four sextets of each group, one per byte, in writing order.
    const auto sextets =
        reinterpret_cast<Chars>((groups >> 18 & 0x3f) | (groups >> 4 & 0x3f00) |
                                (groups << 10 & 0x3f0000) | (groups << 24 & 0x3f000000));
    // What each range of sextets adds to become its character (modulo 256).
    const Chars offset =
        'A' + (reinterpret_cast<Chars>(sextets > 25) & std::uint8_t{'a' - 26 - 'A'}) +
        (reinterpret_cast<Chars>(sextets > 51) & std::uint8_t{256 + '0' - 52 - ('a' - 26)}) +
        (reinterpret_cast<Chars>(sextets > 61) & std::uint8_t{256 + '+' - 62 - ('0' - 52)}) +
        (reinterpret_cast<Chars>(sextets > 62) & std::uint8_t{'/' - 63 - ('+' - 62)});
    const Chars text = sextets + offset;
    std::memcpy(out, &text, kBlockChars);
  }
}

// The block loops compiled for the processor, and the path the public functions take. Compiled
// for x86-64 without AVX2, the byte shuffles come out byte by byte and the vector path runs
// several times slower than the portable one; so the public functions take it only with AVX2, and
// elsewhere it runs only when asked for by name.
struct VectorCode {
  bool (*decode)(const char* in, std::size_t blocks, std::uint8_t* out);
  void (*encode)(const std::uint8_t* in, std::size_t blocks, char* out);
  Base64Path fastest;
};

bool decodeBlocksBaseline(const char* in, std::size_t blocks, std::uint8_t* out) {
  return decodeBlocks(in, blocks, out);
}
void encodeBlocksBaseline(const std::uint8_t* in, std::size_t blocks, char* out) {
  encodeBlocks(in, blocks, out);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] bool decodeBlocksAvx2(const char* in, std::size_t blocks,
                                              std::uint8_t* out) {
  return decodeBlocks(in, blocks, out);
}
[[gnu::target("avx2")]] void encodeBlocksAvx2(const std::uint8_t* in, std::size_t blocks,
                                              char* out) {
  encodeBlocks(in, blocks, out);
}
#endif

VectorCode pickVectorCode() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    return {decodeBlocksAvx2, encodeBlocksAvx2, Base64Path::Vector};
  }
#endif
  return {decodeBlocksBaseline, encodeBlocksBaseline, Base64Path::Portable};
}

const VectorCode& vectorCode() {
  static const VectorCode code = pickVectorCode();
  return code;
}

Base64Path fastestPath() {
  return vectorCode().fastest;
}

// Decodes `groups` full groups (no padding) from `in` to `out`; fails on a byte outside the
// alphabet.
void decodeGroups(Base64Path path, const char* in, std::size_t groups, std::uint8_t* out) {
  std::size_t i = 0;
  if (path == Base64Path::Vector) {
    // The blocks write past their bytes (kBlockOverrun): at least two groups are left for the
    // loops below.
    const std::size_t blocks = groups >= kBlockGroups + 2 ? (groups - 2) / kBlockGroups : 0;
    if (!vectorCode().decode(in, blocks, out)) invalid();
    in += blocks * kBlockChars;
    out += blocks * kBlockBytes;
    i = blocks * kBlockGroups;
  }
  // Two groups at a time, checked together: one branch per eight characters.
  for (; i + 2 <= groups; i += 2, in += 8, out += 6) {
    const std::uint32_t a = group(in);
    const std::uint32_t b = group(in + 4);
    if ((a | b) & kBadSextet) invalid();
    out[0] = static_cast<std::uint8_t>(a >> 16);
    out[1] = static_cast<std::uint8_t>(a >> 8);
    out[2] = static_cast<std::uint8_t>(a);
    out[3] = static_cast<std::uint8_t>(b >> 16);
    out[4] = static_cast<std::uint8_t>(b >> 8);
    out[5] = static_cast<std::uint8_t>(b);
  }
  if (i < groups) {
    const std::uint32_t a = group(in);
    if (a & kBadSextet) invalid();
    out[0] = static_cast<std::uint8_t>(a >> 16);
    out[1] = static_cast<std::uint8_t>(a >> 8);
    out[2] = static_cast<std::uint8_t>(a);
  }
}

// The bytes of the last group (validated by checkedLength); padding decodes as zero bits.
std::size_t decodeLastGroup(std::string_view text, std::size_t length, std::uint8_t* out) {
  const std::string_view last = text.substr(text.size() - 4);
  std::uint32_t bits = 0;
  for (char c : last) bits = bits << 6 | (c == '=' ? 0 : sextet(c));
  const std::size_t tail = length - (text.size() / 4 - 1) * 3;
  for (std::size_t i = 0; i < tail; ++i) out[i] = static_cast<std::uint8_t>(bits >> (16 - 8 * i));
  return tail;
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  detail::base64EncodeInto(fastestPath(), bytes, out);
  return out;
}

void base64EncodeInto(std::span<const std::uint8_t> bytes, std::span<char> out) {
  detail::base64EncodeInto(fastestPath(), bytes, out);
}

Bytes base64Decode(std::string_view text) {
  return detail::base64Decode(fastestPath(), text);
}

std::size_t base64DecodeInPieces(std::string_view text, std::span<std::uint8_t> buffer,
                                 const std::function<void(std::span<const std::uint8_t>)>& sink) {
  return detail::base64DecodeInPieces(fastestPath(), text, buffer, sink);
}

std::size_t base64DecodedLength(std::string_view text) {
  // Decoding a piece at a time into a scratch buffer checks the text faster than looking each
  // character up would, and by the very same rules.
  std::array<std::uint8_t, 12 * 1024> scratch;
  return base64DecodeInPieces(text, scratch, [](std::span<const std::uint8_t>) {});
}

namespace detail {

void base64EncodeInto(Base64Path path, std::span<const std::uint8_t> bytes, std::span<char> out) {
  if (out.size() != (bytes.size() + 2) / 3 * 4)
    throw std::invalid_argument("base64 output of the wrong size");
  char* o = out.data();
  const std::uint8_t* in = bytes.data();
  std::size_t remaining = bytes.size();
  if (path == Base64Path::Vector && remaining >= kBlockBytes + kBlockOverrun) {
    const std::size_t blocks = (remaining - kBlockOverrun) / kBlockBytes;
    vectorCode().encode(in, blocks, o);
    in += blocks * kBlockBytes;
    o += blocks * kBlockChars;
    remaining -= blocks * kBlockBytes;
  }
  for (; remaining >= 3; remaining -= 3, in += 3, o += 4) {
    const std::uint32_t g = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    std::memcpy(o, kPairs[g >> 12].data(), 2);
    std::memcpy(o + 2, kPairs[g & 0xfff].data(), 2);
  }
  if (remaining > 0) {
    const std::uint32_t g =
        std::uint32_t{in[0]} << 16 | (remaining == 2 ? std::uint32_t{in[1]} << 8 : 0);
    o[0] = kAlphabet[g >> 18];
    o[1] = kAlphabet[g >> 12 & 0x3f];
    o[2] = remaining == 2 ? kAlphabet[g >> 6 & 0x3f] : '=';
    o[3] = '=';
  }
}

Bytes base64Decode(Base64Path path, std::string_view text) {
  const std::size_t length = checkedLength(text);
  if (length == 0) return {};
  Bytes bytes(length);
  const std::size_t fullGroups = text.size() / 4 - 1;
  decodeGroups(path, text.data(), fullGroups, bytes.data());
  decodeLastGroup(text, length, bytes.data() + fullGroups * 3);
  return bytes;
}

std::size_t base64DecodeInPieces(Base64Path path, std::string_view text,
                                 std::span<std::uint8_t> buffer,
                                 const std::function<void(std::span<const std::uint8_t>)>& sink) {
  const std::size_t length = checkedLength(text);
  if (length == 0) return 0;
  const std::size_t groupsPerPiece = buffer.size() / 3;
  if (groupsPerPiece == 0) throw std::invalid_argument("base64 buffer below three bytes");
  std::size_t remaining = text.size() / 4 - 1;
  const char* in = text.data();
  while (remaining > 0) {
    const std::size_t groups = std::min(remaining, groupsPerPiece);
    decodeGroups(path, in, groups, buffer.data());
    sink(buffer.first(groups * 3));
    in += groups * 4;
    remaining -= groups;
  }
  const std::size_t tail = decodeLastGroup(text, length, buffer.data());
  sink(buffer.first(tail));
  return length;
}

}  // namespace detail
}  // namespace pelmora
