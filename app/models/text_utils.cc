// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/text_utils.h"

#include <algorithm>
#include <cstdint>

namespace pelmora {
namespace {

struct Decoded {
  char32_t code;
  std::size_t length;  // 0 when the bytes at the position are not a valid sequence
};

// Decodes one UTF-8 sequence at `pos`; invalid input reports length 0 so callers fall back to
// treating the byte as opaque.
Decoded decodeAt(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<std::uint8_t>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t code = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    code = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    code = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    code = b0 & 0x07;
  } else {
    return {b0, 0};
  }
  if (pos + length > s.size()) return {b0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return {b0, 0};
    code = (code << 6) | (b & 0x3F);
  }
  return {code, length};
}

char32_t lowerChar(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  if (c >= 0x100 && c <= 0x137) return (c % 2 == 0) ? c + 1 : c;
  if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return (c % 2 == 0) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  return c;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

std::string_view trimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decodeAt(text, begin);
    if (d.length == 0 || !isUnicodeSpace(d.code)) break;
    begin += d.length;
  }
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const Decoded d = decodeAt(text, pos);
    const std::size_t step = d.length == 0 ? 1 : d.length;
    if (d.length == 0 || !isUnicodeSpace(d.code)) end = pos + step;
    pos += step;
  }
  return text.substr(begin, end - begin);
}

std::string collapseSpace(std::string_view text) {
  const std::string_view trimmed = trimSpace(text);
  std::string out;
  out.reserve(trimmed.size());
  bool inSpace = false;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const Decoded d = decodeAt(trimmed, pos);
    const std::size_t step = d.length == 0 ? 1 : d.length;
    if (d.length != 0 && isUnicodeSpace(d.code)) {
      if (!inSpace) out += ' ';
      inSpace = true;
    } else {
      out.append(trimmed.substr(pos, step));
      inSpace = false;
    }
    pos += step;
  }
  return out;
}

std::string lowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decodeAt(text, pos);
    if (d.length == 0) {
      out += text[pos++];
      continue;
    }
    appendUtf8(out, lowerChar(d.code));
    pos += d.length;
  }
  return out;
}

bool utf16Less(std::string_view a, std::string_view b) {
  const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (mismatch.second == b.end()) return false;  // b is a prefix of a, or equal
  if (mismatch.first == a.end()) return true;    // a is a proper prefix of b
  // UTF-8 byte order is code point order. UTF-16 order differs only where a character above
  // U+FFFF (lead byte F0..F4, a surrogate pair D800..DFFF) meets one in U+E000..U+FFFF (lead byte
  // EE or EF): the pair sorts first. The bytes before the mismatch are equal, so both differing
  // bytes start a character or neither does.
  const auto x = static_cast<std::uint8_t>(*mismatch.first);
  const auto y = static_cast<std::uint8_t>(*mismatch.second);
  const auto high = [](std::uint8_t lead) { return lead == 0xEE || lead == 0xEF; };
  const auto supplementary = [](std::uint8_t lead) { return lead >= 0xF0 && lead <= 0xF4; };
  if (high(x) && supplementary(y)) return false;
  if (supplementary(x) && high(y)) return true;
  return x < y;
}

}  // namespace pelmora
