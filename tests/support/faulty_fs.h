// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

#include "app/services/fs.h"

namespace pelmora {

// The real file access with faults switched on by tests: an operation fails with a chosen OS
// error (EROFS for a read-only folder, ENOSPC for a full disk, EIO), or a write stores only its
// first bytes and then fails, as a disk that fills up during the write does. Faults stay armed
// until cleared and fail every matching call after the given number of successful ones. Safe
// from any thread.
class FaultyFs final : public Fs {
 public:
  enum class Operation {
    createFolders,
    readFile,
    lockExclusive,
    createNew,
    writeAll,
    syncFile,
    closeFile,
    rename,
    syncFolder,
    listFolder,
  };
  static constexpr std::size_t operationCount = 10;

  FaultyFs() : _real(Fs::posix()) {}

  // Fails `operation` with `osError` after `successes` calls of it went through.
  void fail(Operation operation, int osError, std::size_t successes = 0);
  // Every write stores at most `bytes` bytes in total and then fails with `osError`.
  void failWritesAfter(std::size_t bytes, int osError);
  void clear();
  // How many calls of `operation` were made, failed ones included.
  std::size_t calls(Operation operation) const;

  void createFolders(const std::filesystem::path& folder) override;
  std::optional<std::string> readFile(const std::filesystem::path& file, std::size_t maxBytes,
                                      std::string_view tooLarge) override;
  // Fails like readFile: it is the same read.
  bool fileHolds(const std::filesystem::path& file,
                 std::optional<std::string_view> expected) override;
  UniqueFd lockExclusive(const std::filesystem::path& file) override;
  UniqueFd createNew(const std::filesystem::path& file) override;
  void writeAll(int fd, std::string_view data, const std::filesystem::path& file) override;
  void syncFile(int fd, const std::filesystem::path& file) override;
  void closeFile(UniqueFd fd, const std::filesystem::path& file) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void syncFolder(const std::filesystem::path& folder) override;
  void removeFile(const std::filesystem::path& file) noexcept override;
  bool folderExists(const std::filesystem::path& folder) override;
  std::vector<std::string> listFolder(const std::filesystem::path& folder) override;

 private:
  struct Fault {
    int osError = 0;
    std::size_t successes = 0;
  };
  // Counts the call and throws when a fault is due.
  void _check(Operation operation, const std::filesystem::path& path);

  std::shared_ptr<Fs> _real;
  mutable std::mutex _mutex;
  std::array<std::optional<Fault>, operationCount> _faults;
  std::array<std::size_t, operationCount> _calls{};
  std::optional<std::size_t> _writeBudget;
  int _writeError = 0;
};

}  // namespace pelmora
