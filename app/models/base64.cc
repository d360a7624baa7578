// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/base64.h"

#include <array>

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

// Decodes the full groups of `text` (those without padding) into `out`, or 0xff.. on a bad one.
template <typename Sink>
void decodeFullGroups(std::string_view text, Sink&& sink) {
  const char* in = text.data();
  const char* end = in + text.size();
  for (; in != end; in += 4) {
    const std::uint32_t a = sextet(in[0]), b = sextet(in[1]), c = sextet(in[2]), d = sextet(in[3]);
    // Any invalid sextet sets bit 7 of the or'ed value, which no valid one has.
    if ((a | b | c | d) & 0x80) invalid();
    sink(a << 18 | b << 12 | c << 6 | d);
  }
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* o = out.data();
  const std::uint8_t* in = bytes.data();
  std::size_t remaining = bytes.size();
  for (; remaining >= 3; remaining -= 3, in += 3) {
    const std::uint32_t group = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    *o++ = kAlphabet[group >> 18];
    *o++ = kAlphabet[group >> 12 & 0x3f];
    *o++ = kAlphabet[group >> 6 & 0x3f];
    *o++ = kAlphabet[group & 0x3f];
  }
  if (remaining > 0) {
    const std::uint32_t group =
        std::uint32_t{in[0]} << 16 | (remaining == 2 ? std::uint32_t{in[1]} << 8 : 0);
    *o++ = kAlphabet[group >> 18];
    *o++ = kAlphabet[group >> 12 & 0x3f];
    if (remaining == 2) *o = kAlphabet[group >> 6 & 0x3f];
  }
  return out;
}

std::size_t base64DecodedLength(std::string_view text) {
  const std::size_t length = checkedLength(text);
  if (!text.empty()) {
    decodeFullGroups(text.substr(0, text.size() - 4), [](std::uint32_t) {});
  }
  return length;
}

Bytes base64Decode(std::string_view text) {
  const std::size_t length = checkedLength(text);
  if (length == 0) return {};
  Bytes bytes(length);
  std::uint8_t* out = bytes.data();
  decodeFullGroups(text.substr(0, text.size() - 4), [&out](std::uint32_t group) {
    out[0] = static_cast<std::uint8_t>(group >> 16);
    out[1] = static_cast<std::uint8_t>(group >> 8);
    out[2] = static_cast<std::uint8_t>(group);
    out += 3;
  });
  // The last group was validated by checkedLength; padding in it decodes as zero bits.
  const std::string_view last = text.substr(text.size() - 4);
  std::uint32_t group = 0;
  for (char c : last) group = group << 6 | (c == '=' ? 0 : sextet(c));
  const std::size_t tail = length - static_cast<std::size_t>(out - bytes.data());
  for (std::size_t i = 0; i < tail; ++i) out[i] = static_cast<std::uint8_t>(group >> (16 - 8 * i));
  return bytes;
}

}  // namespace pelmora
