// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "toolkit/failure.h"
#include "toolkit/profile_lock.h"

namespace pelmora {
namespace {

constexpr int kReadChunk = 1 << 16;

// Opens `file` for reading without blocking, so that a FIFO or a device put in its place is
// refused by the regular-file check instead of hanging the reader; the descriptor is blocking
// again for the reads. Invalid (errno set) when the open fails.
UniqueFd openForReading(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

class PosixFs final : public Fs {
 public:
  void createFolders(const std::filesystem::path& folder) override {
    if (int error = makeDirectories(folder, 0700)) {
      throw Failure::fileSystem("Cannot create folder", folder.string(), error);
    }
  }

  std::optional<std::string> readFile(const std::filesystem::path& file, std::size_t maxBytes,
                                      std::string_view tooLarge) override {
    UniqueFd fd = openForReading(file);
    if (!fd) {
      if (errno == ENOENT) return std::nullopt;
      throw Failure::fileSystem("Cannot read file", file.string(), errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      throw Failure::fileSystem("Cannot read file", file.string(), errno);
    }
    if (!S_ISREG(st.st_mode)) throw Failure::fileSystem("Not a regular file", file.string());
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
      throw Failure::format(std::string(tooLarge));
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[kReadChunk];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        throw Failure::fileSystem("Cannot read file", file.string(), errno);
      }
      if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
        throw Failure::format(std::string(tooLarge));
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

  bool fileHolds(const std::filesystem::path& file,
                 std::optional<std::string_view> expected) override {
    UniqueFd fd = openForReading(file);
    if (!fd) {
      if (errno == ENOENT) return !expected;
      throw Failure::fileSystem("Cannot read file", file.string(), errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      throw Failure::fileSystem("Cannot read file", file.string(), errno);
    }
    if (!S_ISREG(st.st_mode)) throw Failure::fileSystem("Not a regular file", file.string());
    if (!expected || static_cast<std::size_t>(st.st_size) != expected->size()) return false;
    std::string_view rest = *expected;
    char buffer[kReadChunk];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n == 0) return rest.empty();
      if (n < 0) {
        if (errno == EINTR) continue;
        throw Failure::fileSystem("Cannot read file", file.string(), errno);
      }
      const auto size = static_cast<std::size_t>(n);
      if (size > rest.size() || rest.substr(0, size) != std::string_view(buffer, size)) {
        return false;
      }
      rest.remove_prefix(size);
    }
  }

  UniqueFd lockExclusive(const std::filesystem::path& file) override {
    // Non-blocking, so that a FIFO put in its place fails instead of waiting for a reader.
    UniqueFd fd(::open(file.c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd) throw Failure::fileSystem("Cannot open lock file", file.string(), errno);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      throw Failure::fileSystem("Workspace is locked by another process", file.string(), errno);
    }
    return fd;
  }

  UniqueFd createNew(const std::filesystem::path& file) override {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) throw Failure::fileSystem("Cannot create file", file.string(), errno);
    return fd;
  }

  void writeAll(int fd, std::string_view data, const std::filesystem::path& file) override {
    while (!data.empty()) {
      const ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw Failure::fileSystem("Cannot write file", file.string(), errno);
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void syncFile(int fd, const std::filesystem::path& file) override {
    if (::fsync(fd) != 0) throw Failure::fileSystem("Cannot flush file", file.string(), errno);
  }

  void closeFile(UniqueFd fd, const std::filesystem::path& file) override {
    // close() releases the descriptor even when it reports an error, so it is never retried.
    if (::close(fd.release()) != 0 && errno != EINTR) {
      throw Failure::fileSystem("Cannot write file", file.string(), errno);
    }
  }

  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      throw Failure::fileSystem("Cannot replace file", to.string(), errno);
    }
  }

  void syncFolder(const std::filesystem::path& folder) override {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) {
      throw Failure::fileSystem("Cannot flush folder", folder.string(), errno);
    }
  }

  void removeFile(const std::filesystem::path& file) noexcept override { ::unlink(file.c_str()); }

  bool folderExists(const std::filesystem::path& folder) override {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::vector<std::string> listFolder(const std::filesystem::path& folder) override {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
      if (errno == ENOENT) return {};
      throw Failure::fileSystem("Cannot list folder", folder.string(), errno);
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") names.emplace_back(name);
      errno = 0;
    }
    if (errno != 0) throw Failure::fileSystem("Cannot list folder", folder.string(), errno);
    return names;
  }
};

}  // namespace

std::shared_ptr<Fs> Fs::posix() {
  static const std::shared_ptr<Fs> instance = std::make_shared<PosixFs>();
  return instance;
}

}  // namespace pelmora
