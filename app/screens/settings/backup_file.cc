// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/backup_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "toolkit/failure.h"
#include "toolkit/unique_fd.h"

namespace pelmora {

std::string readBackupFile(const std::filesystem::path& path) {
  // Without blocking: a pipe or a device under the chosen name must not hold the reader.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) throw Failure::fileSystem("Cannot read file", path.string(), errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    throw Failure::fileSystem("Cannot read file", path.string(), errno);
  }
  if (!S_ISREG(info.st_mode)) throw Failure::fileSystem("Not a regular file", path.string());
  if (static_cast<std::size_t>(info.st_size) > kBackupFileLimit) {
    throw Failure::format("File exceeds 32 MiB");
  }
  std::string text;
  text.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t length = 0;
  // One byte more than the limit tells a file that grew past it since it was measured.
  while (length < kBackupFileLimit + 1) {
    if (length == text.size()) text.resize(std::min(text.size() * 2, kBackupFileLimit + 1));
    const ssize_t got = ::read(file.get(), text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Failure::fileSystem("Cannot read file", path.string(), errno);
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length > kBackupFileLimit) throw Failure::format("File exceeds 32 MiB");
  text.resize(length);
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
    throw Failure::format("Invalid UTF-8");
  }
  return text;
}

}  // namespace pelmora
