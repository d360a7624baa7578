// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/faulty_fs.h"

#include <algorithm>

#include "toolkit/failure.h"

namespace pelmora {
namespace {

std::size_t indexOf(FaultyFs::Operation operation) {
  return static_cast<std::size_t>(operation);
}

}  // namespace

void FaultyFs::fail(Operation operation, int osError, std::size_t successes) {
  std::lock_guard lock(_mutex);
  _faults[indexOf(operation)] = Fault{osError, _calls[indexOf(operation)] + successes};
}

void FaultyFs::failWritesAfter(std::size_t bytes, int osError) {
  std::lock_guard lock(_mutex);
  _writeBudget = bytes;
  _writeError = osError;
}

void FaultyFs::clear() {
  std::lock_guard lock(_mutex);
  _faults = {};
  _writeBudget.reset();
}

std::size_t FaultyFs::calls(Operation operation) const {
  std::lock_guard lock(_mutex);
  return _calls[indexOf(operation)];
}

void FaultyFs::_check(Operation operation, const std::filesystem::path& path) {
  std::lock_guard lock(_mutex);
  const std::size_t call = _calls[indexOf(operation)]++;
  const auto& fault = _faults[indexOf(operation)];
  if (fault && call >= fault->successes) {
    throw Failure::fileSystem("Injected failure", path.string(), fault->osError);
  }
}

void FaultyFs::createFolders(const std::filesystem::path& folder) {
  _check(Operation::createFolders, folder);
  _real->createFolders(folder);
}

std::optional<std::string> FaultyFs::readFile(const std::filesystem::path& file,
                                              std::size_t maxBytes, std::string_view tooLarge) {
  _check(Operation::readFile, file);
  return _real->readFile(file, maxBytes, tooLarge);
}

bool FaultyFs::fileHolds(const std::filesystem::path& file,
                         std::optional<std::string_view> expected) {
  _check(Operation::readFile, file);
  return _real->fileHolds(file, expected);
}

UniqueFd FaultyFs::lockExclusive(const std::filesystem::path& file) {
  _check(Operation::lockExclusive, file);
  return _real->lockExclusive(file);
}

UniqueFd FaultyFs::createNew(const std::filesystem::path& file) {
  _check(Operation::createNew, file);
  return _real->createNew(file);
}

void FaultyFs::writeAll(int fd, std::string_view data, const std::filesystem::path& file) {
  _check(Operation::writeAll, file);
  std::size_t allowed = data.size();
  int error = 0;
  {
    std::lock_guard lock(_mutex);
    if (_writeBudget) {
      allowed = std::min(allowed, *_writeBudget);
      *_writeBudget -= allowed;
      error = _writeError;
    }
  }
  _real->writeAll(fd, data.substr(0, allowed), file);
  if (allowed < data.size()) throw Failure::fileSystem("Injected failure", file.string(), error);
}

void FaultyFs::syncFile(int fd, const std::filesystem::path& file) {
  _check(Operation::syncFile, file);
  _real->syncFile(fd, file);
}

void FaultyFs::closeFile(UniqueFd fd, const std::filesystem::path& file) {
  _check(Operation::closeFile, file);  // the descriptor still closes when it goes out of scope
  _real->closeFile(std::move(fd), file);
}

void FaultyFs::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  _check(Operation::rename, to);
  _real->rename(from, to);
}

void FaultyFs::syncFolder(const std::filesystem::path& folder) {
  _check(Operation::syncFolder, folder);
  _real->syncFolder(folder);
}

void FaultyFs::removeFile(const std::filesystem::path& file) noexcept {
  _real->removeFile(file);
}

bool FaultyFs::folderExists(const std::filesystem::path& folder) {
  return _real->folderExists(folder);
}

std::vector<std::string> FaultyFs::listFolder(const std::filesystem::path& folder) {
  _check(Operation::listFolder, folder);
  return _real->listFolder(folder);
}

}  // namespace pelmora
