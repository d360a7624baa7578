// SPDX-License-Identifier: GPL-3.0-or-later
// Channel bytes come from the other side of the embedding: every input must either decode or
// fail cleanly, and whatever decodes must encode back to exactly the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "toolkit/failure.h"
#include "toolkit/standard_method_codec.h"

using pelmora::Failure;
using pelmora::StandardMethodCodec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  try {
    pelmora::Value value = StandardMethodCodec::decodeValue(bytes);
    pelmora::Bytes again = StandardMethodCodec::encodeValue(value);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) std::abort();
    if (!(StandardMethodCodec::decodeValue(again) == value) && value == value) std::abort();
  } catch (const Failure&) {
  }
  try {
    pelmora::MethodCall call = StandardMethodCodec::decodeMethodCall(bytes);
    if (!(StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call)) ==
          call) &&
        call.arguments == call.arguments) {
      std::abort();
    }
  } catch (const Failure&) {
  }
  try {
    pelmora::MethodResult result = StandardMethodCodec::decodeEnvelope(bytes);
    pelmora::Bytes again;
    switch (result.kind()) {
      case pelmora::MethodResult::Kind::Success:
        again = StandardMethodCodec::encodeSuccessEnvelope(result.value());
        break;
      case pelmora::MethodResult::Kind::Error:
        again = StandardMethodCodec::encodeErrorEnvelope(result.error());
        break;
      default:
        break;
    }
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) std::abort();
  } catch (const Failure&) {
  }
  return 0;
}
