// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "toolkit/method_call.h"
#include "toolkit/method_result.h"
#include "toolkit/value.h"

namespace pelmora {

// The binary form of every message on a method channel (byte layout in doc/formats.md, "Channel
// codec"). Each value has exactly one encoding, so decode(encode(v)) == v and
// encode(decode(b)) == b for every b that decodes.
//
// Decoding treats its input as untrusted: truncated or malformed bytes, unknown type bytes,
// invalid UTF-8, non-minimal or oversized sizes, duplicate map keys, containers nested deeper
// than maxDepth and trailing bytes all throw Failure(Format); no size is trusted before it has
// been checked against the bytes that remain. Encoding throws Failure(Format) for strings that
// are not valid UTF-8 and for values nested deeper than maxDepth.
// Stateless; any thread.
class StandardMethodCodec {
 public:
  static constexpr int maxDepth = 512;

  static Bytes encodeValue(const Value& value);
  static Value decodeValue(std::span<const std::uint8_t> bytes);

  static Bytes encodeMethodCall(const MethodCall& call);
  static MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes);

  // Envelopes carry a handler's answer. Not-implemented is the empty message.
  static Bytes encodeSuccessEnvelope(const Value& value);
  static Bytes encodeErrorEnvelope(const MethodError& error);
  static Bytes encodeNotImplementedEnvelope() { return {}; }
  // Gives Success, Error or NotImplemented.
  static MethodResult decodeEnvelope(std::span<const std::uint8_t> bytes);
};

}  // namespace pelmora
