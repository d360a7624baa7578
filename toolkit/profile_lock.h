// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>

#include "toolkit/unique_fd.h"

namespace pelmora {

// The application id, which names the per-user data folder, and the executable's name, which
// names the older folder a profile may still live in.
inline constexpr std::string_view kProfileApplicationId = "app.tarvo.pelmora";
inline constexpr std::string_view kProfileExecutableName = "pelmora";

// The per-user XDG data folder: $XDG_DATA_HOME when it is absolute, else ~/.local/share. Throws
// a file-system Failure when neither gives a folder. Any thread.
std::filesystem::path userDataHome();

// The per-user data folder of the program: the XDG data folder joined with the application id;
// when no folder of that name exists but one named `executableName` does, that older one. The
// profile lock, the store and the edge-bar settings all live in the folder this decides, and it
// must be decided before any of them creates a folder: a folder made by the lock would hide a
// profile that exists only in the older folder. Looks at the disk but creates nothing. Any thread.
std::filesystem::path profileFolder(std::string_view executableName = kProfileExecutableName);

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
