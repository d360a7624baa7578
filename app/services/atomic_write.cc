// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/atomic_write.h"

#include "app/models/ids.h"

namespace pelmora {
namespace {

// The longest file name (NAME_MAX) of the file systems in use.
constexpr std::size_t kMaxFileNameBytes = 255;

}  // namespace

void atomicWrite(Fs& fs, const std::filesystem::path& target, std::string_view data) {
  const auto folder = target.parent_path();
  // "<name>.<uuid>.tmp" says whose it is, but adds 41 bytes: a long name that is valid itself
  // would make it too long for the folder, so such a target gets a short hidden name instead.
  std::string name = target.filename().string() + "." + newUuid() + ".tmp";
  if (name.size() > kMaxFileNameBytes) name = "." + newUuid() + ".tmp";
  const auto temporary = folder / name;
  UniqueFd fd = fs.createNew(temporary);
  try {
    fs.writeAll(fd.get(), data, temporary);
    fs.syncFile(fd.get(), temporary);
    fs.closeFile(std::move(fd), temporary);
    fs.rename(temporary, target);
  } catch (...) {
    fd.reset();
    fs.removeFile(temporary);
    throw;
  }
  fs.syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
}

}  // namespace pelmora
