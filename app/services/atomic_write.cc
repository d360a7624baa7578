// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/atomic_write.h"

#include "app/models/ids.h"

namespace pelmora {

void atomicWrite(Fs& fs, const std::filesystem::path& target, std::string_view data) {
  const auto folder = target.parent_path();
  const auto temporary = folder / (target.filename().string() + "." + newUuid() + ".tmp");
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
