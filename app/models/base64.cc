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

// Decodes `groups` full groups (no padding) from `in` to `out`; fails on a byte outside the
// alphabet.
void decodeGroups(const char* in, std::size_t groups, std::uint8_t* out) {
  std::size_t i = 0;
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

// Checks the full groups without keeping their bytes.
void checkGroups(const char* in, std::size_t groups) {
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < groups; ++i, in += 4) bad |= group(in);
  if (bad & kBadSextet) invalid();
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
  char* o = out.data();
  const std::uint8_t* in = bytes.data();
  std::size_t remaining = bytes.size();
  for (; remaining >= 3; remaining -= 3, in += 3, o += 4) {
    const std::uint32_t g = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    std::memcpy(o, kPairs[g >> 12].data(), 2);
    std::memcpy(o + 2, kPairs[g & 0xfff].data(), 2);
  }
  if (remaining > 0) {
    const std::uint32_t g =
        std::uint32_t{in[0]} << 16 | (remaining == 2 ? std::uint32_t{in[1]} << 8 : 0);
    *o++ = kAlphabet[g >> 18];
    *o++ = kAlphabet[g >> 12 & 0x3f];
    if (remaining == 2) *o = kAlphabet[g >> 6 & 0x3f];
  }
  return out;
}

std::size_t base64DecodedLength(std::string_view text) {
  const std::size_t length = checkedLength(text);
  if (!text.empty()) checkGroups(text.data(), text.size() / 4 - 1);
  return length;
}

Bytes base64Decode(std::string_view text) {
  const std::size_t length = checkedLength(text);
  if (length == 0) return {};
  Bytes bytes(length);
  const std::size_t fullGroups = text.size() / 4 - 1;
  decodeGroups(text.data(), fullGroups, bytes.data());
  decodeLastGroup(text, length, bytes.data() + fullGroups * 3);
  return bytes;
}

std::size_t base64DecodeInPieces(std::string_view text, std::span<std::uint8_t> buffer,
                                 const std::function<void(std::span<const std::uint8_t>)>& sink) {
  const std::size_t length = checkedLength(text);
  if (length == 0) return 0;
  const std::size_t groupsPerPiece = buffer.size() / 3;
  if (groupsPerPiece == 0) throw std::invalid_argument("base64 buffer below three bytes");
  std::size_t remaining = text.size() / 4 - 1;
  const char* in = text.data();
  while (remaining > 0) {
    const std::size_t groups = std::min(remaining, groupsPerPiece);
    decodeGroups(in, groups, buffer.data());
    sink(buffer.first(groups * 3));
    in += groups * 4;
    remaining -= groups;
  }
  const std::size_t tail = decodeLastGroup(text, length, buffer.data());
  sink(buffer.first(tail));
  return length;
}

}  // namespace pelmora
