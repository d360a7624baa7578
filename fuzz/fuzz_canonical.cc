// SPDX-License-Identifier: GPL-3.0-or-later
// Any input: parseJson either fails with a format error or yields a value whose canonical text
// is a fixed point of parsing and writing again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/models/json.h"
#include "toolkit/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pelmora::Value value;
  try {
    value = pelmora::parseJson(text);
  } catch (const pelmora::Failure& failure) {
    if (failure.kind() != pelmora::FailureKind::Format) std::abort();
    return 0;
  }
  // Every parsed value is writable: parsing never yields bytes, non-finite numbers or excess depth.
  const std::string first = pelmora::canonical(value);
  const pelmora::Value again = pelmora::parseJson(first);
  if (!(again == value)) std::abort();
  if (pelmora::canonical(again) != first) std::abort();
  return 0;
}
