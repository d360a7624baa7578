// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/value.h"

namespace pelmora {

// Deepest nesting of arrays and objects that parseJson accepts; deeper documents fail with a
// format error before they can exhaust the stack of the parser or of the canonical writer.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses one complete JSON text (strict UTF-8, no trailing content) into a Value. Numbers written
// with a fraction or exponent become doubles, all others 64-bit integers; an integer outside the
// int64 range or a number outside the range of a double fails rather than being rounded. With
// duplicate object keys the last value wins and the key keeps the position of its first
// occurrence. Any invalid input fails with Failure::format("Invalid JSON"); nesting deeper than
// kMaxJsonDepth fails with the same error. Pure function, safe on any thread.
Value parseJson(std::string_view text);

// How much memory the Values of a document from outside may take: at most `bytesPerByte` times
// the length of its text (plus a small allowance for tiny documents). A notebook as people write
// it takes about half of that (four bytes a byte with many short texts and shopping items); a
// text made of the smallest values (a list of zeros, two bytes each, forty as Values) would take
// two and a half times more, so such a document is refused before any Value is built.
struct JsonBudget {
  std::size_t bytesPerByte = 8;
  // The format failure raised when the document is over its budget.
  const char* message = "Invalid JSON";
};

// parseJson within `budget`: the text is measured first (the Values it would make and their
// memory), and a text over the budget fails with Failure::format(budget.message) having built
// nothing. Otherwise as parseJson.
Value parseJson(std::string_view text, const JsonBudget& budget);

// The memory, in bytes, that the Values parsed from `text` would take (an upper estimate: the
// Values, the map entries and indexes, and the strings too long to be kept inline), or a
// figure above `limit` as soon as the count passes it. Never fails; invalid text yields some
// figure. Any thread.
std::size_t jsonMemoryEstimate(std::string_view text, std::size_t limit);

// The canonical JSON text of `value`: object keys sorted by UTF-16 code units, no whitespace,
// minimal string escapes, integers in decimal and doubles in shortest round-trip form. It is the
// stored form of every notebook and the input of content digests, so its bytes never change.
// Fails with Failure::format for a Bytes value, a NaN or infinite double, or nesting deeper than
// kMaxJsonDepth. Pure function, safe on any thread.
std::string canonical(const Value& value);

// Appends the canonical text of `value` to `out` (same rules and failures as canonical). On
// failure `out` keeps its original content.
void appendCanonical(std::string& out, const Value& value);

// Hands the canonical text of `value` (same rules and failures as canonical) to `sink` in
// consecutive pieces, so that a large document never sits in one buffer: short items are gathered
// in `buffer` (at least 64 bytes, else std::invalid_argument), long runs of string text that need
// no escape go to the sink straight from `value`'s storage. A failure may come after some pieces
// were handed over. `buffer` stays the caller's, who wipes it when the text is secret. Any thread.
void writeCanonicalInPieces(const Value& value, std::span<char> buffer,
                            const std::function<void(std::string_view)>& sink);

// The canonical size of `value` if no string needed an escape, with every number counted at its
// longest; measured without reading the strings, to size buffers. Never fails.
std::size_t canonicalSizeEstimate(const Value& value);

// Appends `text` as a canonical JSON string (in double quotes, with the canonical escapes), and
// the length that would append. Never fail; the text is taken as it is (valid UTF-8 expected).
void appendQuoted(std::string& out, std::string_view text);
std::size_t quotedSize(std::string_view text);

// A copy of the map held by `value`; any other type fails with
// Failure::format("Expected a JSON object").
ValueMap object(const Value& value);

}  // namespace pelmora
