// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/value.h"

namespace pelmora {

// Standard base64 (RFC 4648 alphabet with "+" and "/"), always padded with "=".
std::string base64Encode(std::span<const std::uint8_t> bytes);

// Writes the text base64Encode returns for `bytes` into `out`, which must hold exactly that many
// characters ((size + 2) / 3 * 4; otherwise std::invalid_argument), so that a long text can be
// encoded piece by piece (pieces of whole groups of three bytes) into its final place.
void base64EncodeInto(std::span<const std::uint8_t> bytes, std::span<char> out);

// Strict decoding of standard, padded base64: the length must be a multiple of four, only the
// alphabet may appear, padding only at the end (at most two "="), and the unused bits of the last
// group must be zero, so every byte sequence has exactly one accepted text. No whitespace is
// skipped. Anything else fails with Failure::format("Invalid base64 data"). Thread-safe.
Bytes base64Decode(std::string_view text);

// Decodes `text` with the rules and the failure of base64Decode, handing the bytes to `sink` in
// consecutive pieces written into `buffer` (at least three bytes), so that large texts need no
// buffer of their full size. The framing and the last group are checked before the first piece,
// other groups when they are reached. Returns the decoded length. Thread-safe.
std::size_t base64DecodeInPieces(std::string_view text, std::span<std::uint8_t> buffer,
                                 const std::function<void(std::span<const std::uint8_t>)>& sink);

// The number of bytes base64Decode would return, after the same validation and with the same
// failure, without allocating them. Thread-safe.
std::size_t base64DecodedLength(std::string_view text);

// The two ways the functions above do their work: the vector path, eight groups at a time, and
// the portable path, one or two groups at a time, which also finishes what the vector path
// leaves. The functions above take the vector path where the processor runs it fast (AVX2) and
// the portable one elsewhere.
enum class Base64Path { Vector, Portable };

namespace detail {

// The functions above on the path given, which any processor runs, so that tests cover both.
void base64EncodeInto(Base64Path path, std::span<const std::uint8_t> bytes, std::span<char> out);
Bytes base64Decode(Base64Path path, std::string_view text);
std::size_t base64DecodeInPieces(Base64Path path, std::string_view text,
                                 std::span<std::uint8_t> buffer,
                                 const std::function<void(std::span<const std::uint8_t>)>& sink);

}  // namespace detail

}  // namespace pelmora
