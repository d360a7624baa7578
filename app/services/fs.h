// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/unique_fd.h"

namespace pelmora {

// The file operations of the local store, behind one interface so that tests can inject the
// faults real disks produce (a full disk, a read-only folder, a write that stops half-way).
// Every operation throws a file-system Failure carrying the path and the OS error; files are
// created 0600 and folders 0700 because they hold private notes, and no operation follows a
// symbolic link in the last path component when it creates or opens a file for writing.
// Implementations are safe to use from several worker threads at once; they never touch the
// main loop.
class Fs {
 public:
  virtual ~Fs() = default;

  // Creates `folder` and every missing parent (mode 0700).
  virtual void createFolders(const std::filesystem::path& folder) = 0;
  // The whole content of the file, or none when it does not exist. A file of more than
  // `maxBytes` fails with Failure::format(`tooLarge`), found by its size before it is read (and
  // while reading, should it grow), so that it never sits in memory whole.
  virtual std::optional<std::string> readFile(const std::filesystem::path& file,
                                              std::size_t maxBytes, std::string_view tooLarge) = 0;
  // Whether the file holds exactly `expected`, or does not exist when `expected` is none. Reads
  // in pieces and stops at the first difference, so a large file is compared without a copy.
  virtual bool fileHolds(const std::filesystem::path& file,
                         std::optional<std::string_view> expected) = 0;
  // Opens `file` for appending (created when missing) and takes an exclusive flock without
  // waiting; the lock lasts while the descriptor is open.
  virtual UniqueFd lockExclusive(const std::filesystem::path& file) = 0;
  // Creates a new file for writing; fails when the name exists.
  virtual UniqueFd createNew(const std::filesystem::path& file) = 0;
  // Writes all of `data` (retrying short writes); `file` names the descriptor in failures.
  virtual void writeAll(int fd, std::string_view data, const std::filesystem::path& file) = 0;
  // Flushes the file's data to the storage device.
  virtual void syncFile(int fd, const std::filesystem::path& file) = 0;
  // Closes the descriptor and reports a failed close (delayed write errors show up there).
  virtual void closeFile(UniqueFd fd, const std::filesystem::path& file) = 0;
  // Replaces `to` by `from` in one step.
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Flushes the folder's entries, so that a rename survives a power cut.
  virtual void syncFolder(const std::filesystem::path& folder) = 0;
  // Removes a file if it exists; never fails (used to clean up).
  virtual void removeFile(const std::filesystem::path& file) noexcept = 0;
  // Whether a folder of that path exists (links followed).
  virtual bool folderExists(const std::filesystem::path& folder) = 0;
  // The names of the entries in `folder` ("." and ".." left out), in no particular order; empty
  // when the folder does not exist.
  virtual std::vector<std::string> listFolder(const std::filesystem::path& folder) = 0;

  // The real operating-system file access; one shared, stateless instance.
  static std::shared_ptr<Fs> posix();
};

}  // namespace pelmora
