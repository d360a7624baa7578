// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/directory_shared_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "toolkit/failure.h"
#include "toolkit/unique_fd.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr const char* kWorkerName = "pelmora-folder";

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

void checkFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw Failure::fileSystem("Folder unavailable", folder.string());
  }
}

// The path of `name` inside the checked folder; the entry must be a regular file or absent.
std::filesystem::path resolveFile(const std::filesystem::path& folder, const std::string& name) {
  sharedFileName(name);
  checkFolder(folder);
  std::filesystem::path file = folder / name;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw Failure::fileSystem("Not a regular file", file.string());
  }
  return file;
}

// The folder opened for lookups of its entries, which then skip the walk along the folder's path
// and its check. O_PATH needs no read permission, as stat does not.
UniqueFd openFolder(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) throw Failure::fileSystem("Folder unavailable", folder.string());
  return dir;
}

Failure tooLarge() {
  return Failure::format("File exceeds 32 MiB");
}

}  // namespace

DirectorySharedFolder::DirectorySharedFolder(std::filesystem::path path)
    : _path(std::filesystem::absolute(path).lexically_normal()) {
  // "dir/" normalises to "dir/" with an empty file name; the record keeps the plain form.
  if (!_path.has_filename() && _path.has_parent_path() && _path != _path.root_path()) {
    _path = _path.parent_path();
  }
}

std::vector<std::string> DirectorySharedFolder::listNow(const std::filesystem::path& folder) {
  checkFolder(folder);
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) throw Failure::fileSystem("Folder unavailable", folder.string(), errno);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) throw Failure::fileSystem("Cannot list folder", folder.string(), errno);
  return names;
}

std::string DirectorySharedFolder::readNow(const std::filesystem::path& folder,
                                           const std::string& name) {
  sharedFileName(name);
  checkFolder(folder);
  const std::filesystem::path file = folder / name;
  return readEntry(AT_FDCWD, file.c_str(), folder, name);
}

std::string DirectorySharedFolder::readEntry(int dir, const char* entry,
                                             const std::filesystem::path& folder,
                                             const std::string& name) {
  const auto file = [&] { return (folder / name).string(); };
  struct stat st {};
  if (::fstatat(dir, entry, &st, 0) == 0 && !S_ISREG(st.st_mode)) {
    throw Failure::fileSystem("Not a regular file", file());
  }
  // Non-blocking, so that a FIFO swapped in after the check cannot hang the worker.
  UniqueFd fd(::openat(dir, entry, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    const int error = errno;
    // The folder may have gone since it was opened; that is what the user needs to hear.
    checkFolder(folder);
    throw Failure::fileSystem("Cannot read file", file(), error);
  }
  if (::fstat(fd.get(), &st) != 0) throw Failure::fileSystem("Cannot read file", file(), errno);
  if (!S_ISREG(st.st_mode)) throw Failure::fileSystem("Not a regular file", file());
  if (static_cast<std::uint64_t>(st.st_size) > kMaxSharedFileBytes) throw tooLarge();
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // The file grew since fstat (a sync client still writing); read on, up to the limit.
      if (bytes.size() > kMaxSharedFileBytes) throw tooLarge();
      bytes.resize(std::min(bytes.size() * 2, kMaxSharedFileBytes + 1));
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Failure::fileSystem("Cannot read file", file(), errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled > kMaxSharedFileBytes) throw tooLarge();
  }
  bytes.resize(filled);
  return bytes;
}

std::vector<std::string> DirectorySharedFolder::readManyNow(const std::filesystem::path& folder,
                                                            const std::vector<std::string>& names) {
  std::vector<std::string> contents;
  std::size_t bytes = 0;
  UniqueFd dir;
  for (const std::string& name : names) {
    if (contents.size() == kSharedFolderBatchFiles || bytes >= kSharedFolderBatchBytes) break;
    // Each name is checked before the folder, as a single read checks them.
    sharedFileName(name);
    if (!dir) dir = openFolder(folder);
    contents.push_back(readEntry(dir.get(), name.c_str(), folder, name));
    bytes += contents.back().size();
  }
  return contents;
}

std::optional<std::uint64_t> DirectorySharedFolder::entrySizeNow(
    const std::filesystem::path& folder, const std::string& name) {
  sharedFileName(name);
  checkFolder(folder);
  const std::filesystem::path file = folder / name;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw Failure::fileSystem("Cannot read file", file.string(), errno);
  }
  return static_cast<std::uint64_t>(st.st_size);
}

void DirectorySharedFolder::createNow(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& bytes) {
  if (bytes.size() > kMaxSharedFileBytes) throw tooLarge();
  const std::filesystem::path file = resolveFile(folder, name);
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) throw Failure::fileSystem("Cannot create file", file.string(), errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw Failure::fileSystem("Cannot write file", file.string(), errno);
    }
    written += static_cast<std::size_t>(put);
  }
  if (::fsync(fd.get()) != 0) throw Failure::fileSystem("Cannot flush file", file.string(), errno);
  if (::close(fd.release()) != 0) {
    throw Failure::fileSystem("Cannot write file", file.string(), errno);
  }
}

Task<std::vector<std::string>> DirectorySharedFolder::list() {
  auto job = [folder = _path] { return listNow(folder); };
  std::string worker = kWorkerName;
  co_return co_await runInWorker(std::move(job), std::move(worker));
}

Task<std::string> DirectorySharedFolder::read(std::string name) {
  auto job = [folder = _path, name = std::move(name)] { return readNow(folder, name); };
  std::string worker = kWorkerName;
  co_return co_await runInWorker(std::move(job), std::move(worker));
}

Task<std::vector<std::string>> DirectorySharedFolder::readMany(std::vector<std::string> names) {
  if (names.size() > kSharedFolderBatchFiles) names.resize(kSharedFolderBatchFiles);
  auto job = [folder = _path, names = std::move(names)] { return readManyNow(folder, names); };
  std::string worker = kWorkerName;
  co_return co_await runInWorker(std::move(job), std::move(worker));
}

Task<std::optional<std::uint64_t>> DirectorySharedFolder::entrySize(std::string name) {
  auto job = [folder = _path, name = std::move(name)] { return entrySizeNow(folder, name); };
  std::string worker = kWorkerName;
  co_return co_await runInWorker(std::move(job), std::move(worker));
}

Task<void> DirectorySharedFolder::create(std::string name, std::string bytes) {
  if (bytes.size() > kMaxSharedFileBytes) throw tooLarge();
  auto job = [folder = _path, name = std::move(name), bytes = std::move(bytes)] {
    createNow(folder, name, bytes);
  };
  std::string worker = kWorkerName;
  co_await runInWorker(std::move(job), std::move(worker));
}

ConnectionRecord DirectorySharedFolder::credential() const {
  return {{"kind", "directory"}, {"path", _path.string()}};
}

}  // namespace pelmora
