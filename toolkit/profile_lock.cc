// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "toolkit/failure.h"

namespace pelmora {

int makeDirectories(const std::filesystem::path& folder, unsigned mode) {
  if (folder.empty()) return ENOENT;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const auto parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (int error = makeDirectories(parent, mode)) return error;
  }
  if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) return 0;
  // Another process may have created it in the meantime.
  const int error = errno;
  if (error == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return error;
}

ProfileLock ProfileLock::acquire(const std::filesystem::path& dataFolder) {
  auto path = dataFolder / fileName;
  if (int error = makeDirectories(dataFolder, 0700)) {
    throw Failure::fileSystem(failureMessage, dataFolder.string(), error);
  }
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) throw Failure::fileSystem(failureMessage, path.string(), errno);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    throw Failure::fileSystem(failureMessage, path.string(), errno);
  }
  return ProfileLock(std::move(path), std::move(fd));
}

}  // namespace pelmora
