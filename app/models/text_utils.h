// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// Small text helpers on UTF-8 input shared by the entry helpers and the legacy import. They never
// fail: bytes that are not valid UTF-8 are carried through unchanged. Pure functions, any thread.

// True for the Unicode white-space characters (the ASCII ones, NEL, NBSP, the Unicode space
// separators, line and paragraph separators and the byte-order mark).
bool isUnicodeSpace(char32_t c);

// Appends the UTF-8 bytes of the code point `c` (a scalar value).
void appendUtf8(std::string& out, char32_t c);

// `text` without leading and trailing white space.
std::string_view trimSpace(std::string_view text);

// Trimmed, with every run of white space inside replaced by one ASCII space.
std::string collapseSpace(std::string_view text);

// Lower-case form for comparisons: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals
// are mapped to their small letters; other characters are kept. Independent of the locale.
std::string lowerCase(std::string_view text);

// Ordering by UTF-16 code units, the order of every sorted key and id list in stored data.
// Differs from byte order only where a character above U+FFFF meets one in U+E000..U+FFFF.
bool utf16Less(std::string_view a, std::string_view b);

}  // namespace pelmora
