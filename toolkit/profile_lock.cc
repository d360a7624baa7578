// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "toolkit/failure.h"

namespace pelmora {

std::filesystem::path userDataHome() {
  const char* configured = std::getenv("XDG_DATA_HOME");
  if (configured && std::filesystem::path(configured).is_absolute()) return configured;
  const char* home = std::getenv("HOME");
  if (!home || !*home) throw Failure::fileSystem("Home folder unknown", {}, ENOENT);
  return std::filesystem::path(home) / ".local" / "share";
}

std::filesystem::path profileFolder(std::string_view executableName) {
  const auto base = userDataHome();
  const auto byId = base / kProfileApplicationId;
  std::error_code ignored;
  if (!std::filesystem::is_directory(byId, ignored)) {
    const auto byName = base / executableName;
    if (std::filesystem::is_directory(byName, ignored)) return byName;
  }
  return byId;
}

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
