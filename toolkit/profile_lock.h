// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

#include "toolkit/unique_fd.h"

namespace pelmora {

// The exclusive lock on "instance.lock" in the per-user data folder, which keeps a second process
// (another session's program, or the command-line companion) away from the same profile.
// acquire() creates the folder and its missing parents with mode 0700, opens the lock file
// read-write (created 0600, never through a symbolic link) and takes a non-blocking exclusive
// flock. On any failure it throws a file-system Failure with the message `failureMessage`, the
// path and the OS error; nothing stays open. The lock lasts as long as the object (or the
// process). Any thread.
class ProfileLock {
 public:
  static constexpr const char* fileName = "instance.lock";
  static constexpr const char* failureMessage =
      "Local profile cannot be locked. It may already be open in another session.";

  static ProfileLock acquire(const std::filesystem::path& dataFolder);

  const std::filesystem::path& path() const { return _path; }

 private:
  ProfileLock(std::filesystem::path path, UniqueFd fd)
      : _path(std::move(path)), _fd(std::move(fd)) {}

  std::filesystem::path _path;
  UniqueFd _fd;
};

// Creates `folder` and every missing parent with `mode`; folders that exist are left as they
// are. Returns 0, or the errno of the first step that failed. Any thread.
int makeDirectories(const std::filesystem::path& folder, unsigned mode);

}  // namespace pelmora
