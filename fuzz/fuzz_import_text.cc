// SPDX-License-Identifier: GPL-3.0-or-later
// Any input: Notebook::importText either fails with a format error or yields a notebook that
// survives encoding and decoding unchanged; a legacy list imported twice gives the same revisions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/models/notebook.h"
#include "toolkit/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pelmora::Notebook notebook;
  try {
    notebook = pelmora::Notebook::importText(text);
  } catch (const pelmora::Failure& failure) {
    if (failure.kind() != pelmora::FailureKind::Format) std::abort();
    return 0;
  }
  if (!pelmora::Notebook::importText(text).sameContent(notebook)) std::abort();
  const std::string encoded = notebook.encode();
  if (!pelmora::Notebook::decode(encoded).sameContent(notebook)) std::abort();
  (void)notebook.items();
  (void)notebook.shoppingSuggestions();
  return 0;
}
