// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/shared_folder.h"

#include <algorithm>

#include "toolkit/failure.h"

namespace pelmora {

void sharedFileName(std::string_view name) {
  constexpr std::size_t kMaxNameLength = 180;
  const auto allowed = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  };
  const bool valid = !name.empty() && name.size() <= kMaxNameLength &&
                     std::all_of(name.begin(), name.end(), allowed) && name != "." && name != "..";
  if (!valid) throw Failure::format("Invalid file name");
}

Task<std::vector<std::string>> SharedFolder::readMany(std::vector<std::string> names) {
  std::vector<std::string> contents;
  if (names.empty()) co_return contents;
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  std::string first = std::move(names.front());
  contents.push_back(co_await read(std::move(first)));
  co_return contents;
}

Task<std::optional<std::uint64_t>> SharedFolder::entrySize(std::string name) {
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  Task<std::string> reading = read(std::move(name));
  const std::string content = co_await std::move(reading);
  co_return content.size();
}

}  // namespace pelmora
