// SPDX-License-Identifier: GPL-3.0-or-later
// Any input: Notebook::decode either fails with a format error or yields a notebook whose
// encoding decodes again to the same content and the same text, and whose graph queries run.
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
    notebook = pelmora::Notebook::decode(text);
  } catch (const pelmora::Failure& failure) {
    if (failure.kind() != pelmora::FailureKind::Format) std::abort();
    return 0;
  }
  const std::string encoded = notebook.encode();
  const pelmora::Notebook again = pelmora::Notebook::decode(encoded);
  if (!again.sameContent(notebook) || again.encode() != encoded) std::abort();
  if (!notebook.merge(again).sameContent(notebook)) std::abort();
  for (const auto& key : notebook.keys()) {
    if (notebook.heads(key).empty()) std::abort();
  }
  (void)notebook.conflicts();
  (void)notebook.items();
  (void)notebook.config();
  (void)notebook.shoppingSuggestions();
  return 0;
}
