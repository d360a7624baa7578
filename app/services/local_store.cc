// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/local_store.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "app/models/ids.h"
#include "app/models/notebook.h"
#include "app/services/atomic_write.h"
#include "app/services/release_off_loop.h"
#include "toolkit/failure.h"
#include "toolkit/profile_lock.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr const char* kExecutableName = "pelmora";
constexpr const char* kStoreFolderName = "pelmora";
constexpr const char* kWorkerName = "pelmora-store";

// The 36-character lowercase form of a UUID, as newUuid writes it.
bool isUuidText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// "<prefix><uuid>.tmp": the temporary file atomicWrite makes for "<prefix>" minus its last dot.
bool isTemporaryOf(std::string_view name, std::string_view prefix) {
  constexpr std::string_view suffix = ".tmp";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  name.remove_prefix(prefix.size());
  name.remove_suffix(suffix.size());
  return isUuidText(name);
}

// "workspace.json.<uuid>.tmp".
bool isWorkspaceTemporary(std::string_view name) {
  return isTemporaryOf(name, "workspace.json.") || isTemporaryOf(name, "packet-checks.json.");
}

// "<microseconds>-<uuid>.pelmora.json.<uuid>.tmp".
bool isBackupTemporary(std::string_view name) {
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos) return false;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return false;
  }
  name.remove_prefix(dash + 1);
  constexpr std::string_view backupSuffix = ".pelmora.json.";
  return name.size() > 36 && isUuidText(name.substr(0, 36)) &&
         isTemporaryOf(name.substr(36), backupSuffix);
}

// Removes the temporary files of writes that a killed process left half-done, so that they do
// not pile up (each may be as large as the workspace). Only under the workspace lock: a write
// holds it for as long as its temporary file exists, and backups are written only by the holder
// of the profile lock, which is this process while it starts. When another process holds the
// workspace lock, or a folder cannot be listed, the files stay until the next start; the read
// that follows reports any real problem with the folder.
void removeWriteLeftovers(Fs& fs, const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> leftovers;
  try {
    for (const auto& name : fs.listFolder(directory)) {
      if (isWorkspaceTemporary(name)) leftovers.push_back(directory / name);
    }
    const auto backups = directory / "backups";
    for (const auto& name : fs.listFolder(backups)) {
      if (isBackupTemporary(name)) leftovers.push_back(backups / name);
    }
    if (leftovers.empty()) return;
    const UniqueFd lock = fs.lockExclusive(directory / "workspace.lock");
    for (const auto& path : leftovers) fs.removeFile(path);
  } catch (const Failure&) {
    // Left for the next start, as described above.
  }
}

// What the worker hands back from a write: the text to keep as lastText, and the failure when
// there was one. A failure after the rename still replaced the file, so the text is kept then.
struct WriteOutcome {
  std::shared_ptr<const std::string> written;
  std::exception_ptr failure;
};

WriteOutcome writeWorkspace(Fs& fs, const std::filesystem::path& directory,
                            const std::shared_ptr<const std::string>& lastText,
                            std::shared_ptr<const std::string> text) {
  const auto file = directory / "workspace.json";
  fs.createFolders(directory);
  UniqueFd lock = fs.lockExclusive(directory / "workspace.lock");
  const auto expected = lastText ? std::optional<std::string_view>(*lastText) : std::nullopt;
  if (!fs.fileHolds(file, expected)) throw Failure::state(FileLocalStore::changedElsewhere);
  try {
    atomicWrite(fs, file, *text);
  } catch (...) {
    WriteOutcome outcome{nullptr, std::current_exception()};
    // The rename may have happened before the failing step; then the file holds `text` now
    // and later writes must compare against it.
    try {
      if (fs.fileHolds(file, *text)) outcome.written = std::move(text);
    } catch (const Failure&) {
    }
    return outcome;
  }
  return {std::move(text), nullptr};
}

}  // namespace

FileLocalStore::FileLocalStore(std::filesystem::path directory, std::shared_ptr<Fs> fs,
                               Clock& clock)
    : _directory(std::move(directory)), _fs(std::move(fs)), _clock(&clock) {}

FileLocalStore::FileLocalStore(std::filesystem::path directory)
    : FileLocalStore(std::move(directory), Fs::posix(), Clock::system()) {}

Task<std::shared_ptr<const std::string>> FileLocalStore::read() {
  auto work = [fs = _fs, directory = _directory]() -> std::shared_ptr<const std::string> {
    removeWriteLeftovers(*fs, directory);
    // Never more than the limit in memory: a larger file cannot be a workspace.
    auto text =
        fs->readFile(directory / "workspace.json", kMaxDocumentBytes, "Document exceeds 32 MiB");
    if (!text) return nullptr;
    return std::make_shared<const std::string>(std::move(*text));
  };
  std::string workerName = kWorkerName;
  std::shared_ptr<const std::string> text =
      co_await runInWorker(std::move(work), std::move(workerName));
  releaseOffLoop(std::exchange(_lastText, text));
  co_return text;
}

FileLocalStore::~FileLocalStore() = default;

Task<void> FileLocalStore::write(std::string text) {
  const LifetimeGuard::Token alive = _lifetime.token();
  auto shared = std::make_shared<const std::string>(std::move(text));
  auto work = [fs = _fs, directory = _directory, last = _lastText, shared] {
    return writeWorkspace(*fs, directory, last, shared);
  };
  std::string workerName = kWorkerName;
  WriteOutcome outcome = co_await runInWorker(std::move(work), std::move(workerName));
  if (!alive) co_return;
  // The previous text may be tens of megabytes; freeing it is no work for the main loop.
  if (outcome.written) releaseOffLoop(std::exchange(_lastText, std::move(outcome.written)));
  if (outcome.failure) std::rethrow_exception(outcome.failure);
}

Task<std::string> FileLocalStore::backup(std::string text) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(_clock->nowUtc().time_since_epoch())
          .count();
  auto work = [fs = _fs, folder = backupFolder(), micros, text = std::move(text)] {
    fs->createFolders(folder);
    const auto path = folder / (std::to_string(micros) + "-" + newUuid() + ".pelmora.json");
    atomicWrite(*fs, path, text);
    return path.string();
  };
  std::string workerName = kWorkerName;
  co_return co_await runInWorker(std::move(work), std::move(workerName));
}

Task<std::shared_ptr<const std::string>> FileLocalStore::readPacketChecks() {
  auto work = [fs = _fs, file = packetChecksFile()]() -> std::shared_ptr<const std::string> {
    try {
      auto text = fs->readFile(file, 1 << 20, "Record too large");
      return text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
    } catch (const Failure&) {
      return nullptr;  // as documented: the record starts anew
    }
  };
  std::string workerName = kWorkerName;
  co_return co_await runInWorker(std::move(work), std::move(workerName));
}

Task<void> FileLocalStore::writePacketChecks(std::string text) {
  auto work = [fs = _fs, directory = _directory, file = packetChecksFile(),
               text = std::move(text)] {
    fs->createFolders(directory);
    atomicWrite(*fs, file, text);
  };
  std::string workerName = kWorkerName;
  co_await runInWorker(std::move(work), std::move(workerName));
}

std::filesystem::path applicationDataFolder() {
  return applicationSupportFolder(kExecutableName);
}

std::filesystem::path applicationSupportFolder(const std::string& executableName) {
  return profileFolder(executableName);
}

Task<FileLocalStore> createLocalStore() {
  auto work = [] { return applicationSupportFolder(kExecutableName) / kStoreFolderName; };
  std::string workerName = kWorkerName;
  std::filesystem::path directory = co_await runInWorker(std::move(work), std::move(workerName));
  co_return FileLocalStore(std::move(directory));
}

}  // namespace pelmora
