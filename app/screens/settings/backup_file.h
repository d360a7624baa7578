// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace pelmora {

// The largest file the settings import: the notebook's own limit.
inline constexpr std::size_t kBackupFileLimit = 33'554'432;

// The text of a backup file the user chose to import. Refuses a file larger than 32 MiB before
// reading any of it (Failure::format "File exceeds 32 MiB", also when it grows while being read),
// one that cannot be read (Failure::fileSystem) and one that is not UTF-8 (Failure::format
// "Invalid UTF-8"). Blocking: call it on a worker thread.
std::string readBackupFile(const std::filesystem::path& path);

}  // namespace pelmora
