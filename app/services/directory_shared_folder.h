// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/services/shared_folder.h"

namespace pelmora {

// A shared folder on a local directory (which a sync client mirrors elsewhere). Every operation
// first checks that the directory exists ("Folder unavailable"), then runs its file I/O on a
// worker thread. `read` and `create` accept only regular files ("Not a regular file") of at most
// 32 MiB ("File exceeds 32 MiB"); `create` uses an exclusive create, writes everything and
// flushes it to the device before it completes. Platform failures carry the path and the OS
// error. The object holds only the path, so tasks never depend on it after they start.
class DirectorySharedFolder final : public SharedFolder {
 public:
  // `path` is made absolute against the working directory; nothing is examined yet.
  explicit DirectorySharedFolder(std::filesystem::path path);

  Task<std::vector<std::string>> list() override;
  Task<std::string> read(std::string name) override;
  // Reads a whole batch on one worker thread.
  Task<std::vector<std::string>> readMany(std::vector<std::string> names) override;
  // Looked up with stat, whatever kind of entry it is.
  Task<std::optional<std::uint64_t>> entrySize(std::string name) override;
  Task<void> create(std::string name, std::string bytes) override;
  ConnectionRecord credential() const override;

  const std::filesystem::path& path() const { return _path; }

  // The same operations done synchronously on the calling thread (for workers and tools).
  static std::vector<std::string> listNow(const std::filesystem::path& folder);
  static std::string readNow(const std::filesystem::path& folder, const std::string& name);
  static std::vector<std::string> readManyNow(const std::filesystem::path& folder,
                                              const std::vector<std::string>& names);
  static std::optional<std::uint64_t> entrySizeNow(const std::filesystem::path& folder,
                                                   const std::string& name);
  static void createNow(const std::filesystem::path& folder, const std::string& name,
                        const std::string& bytes);

 private:
  // Reads the checked `name` of the checked `folder`: `entry` is the name when `dir` is an open
  // descriptor of the folder, or the whole path when `dir` is AT_FDCWD.
  static std::string readEntry(int dir, const char* entry, const std::filesystem::path& folder,
                               const std::string& name);

  std::filesystem::path _path;
};

}  // namespace pelmora
