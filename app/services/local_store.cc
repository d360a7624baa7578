// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/local_store.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "app/models/ids.h"
#include "app/services/atomic_write.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr const char* kApplicationId = "app.tarvo.pelmora";
constexpr const char* kExecutableName = "pelmora";
constexpr const char* kStoreFolderName = "pelmora";
constexpr const char* kWorkerName = "pelmora-store";

std::filesystem::path dataHome() {
  const char* configured = std::getenv("XDG_DATA_HOME");
  if (configured && std::filesystem::path(configured).is_absolute()) return configured;
  const char* home = std::getenv("HOME");
  if (!home || !*home) throw Failure::fileSystem("Home folder unknown", {}, ENOENT);
  return std::filesystem::path(home) / ".local" / "share";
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
  const auto present = fs.readFile(file);
  const bool unchanged = present ? lastText && *present == *lastText : !lastText;
  if (!unchanged) throw Failure::state(FileLocalStore::changedElsewhere);
  try {
    atomicWrite(fs, file, *text);
  } catch (...) {
    WriteOutcome outcome{nullptr, std::current_exception()};
    // The rename may have happened before the failing step; then the file holds `text` now
    // and later writes must compare against it.
    try {
      const auto now = fs.readFile(file);
      if (now && *now == *text) outcome.written = std::move(text);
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
  auto work = [fs = _fs, file = file()]() -> std::shared_ptr<const std::string> {
    auto text = fs->readFile(file);
    if (!text) return nullptr;
    return std::make_shared<const std::string>(std::move(*text));
  };
  _lastText = co_await runInWorker(std::move(work), kWorkerName);
  co_return _lastText;
}

Task<void> FileLocalStore::write(std::string text) {
  auto shared = std::make_shared<const std::string>(std::move(text));
  auto work = [fs = _fs, directory = _directory, last = _lastText, shared] {
    return writeWorkspace(*fs, directory, last, shared);
  };
  WriteOutcome outcome = co_await runInWorker(std::move(work), kWorkerName);
  if (outcome.written) _lastText = std::move(outcome.written);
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
  co_return co_await runInWorker(std::move(work), kWorkerName);
}

std::filesystem::path applicationDataFolder() {
  return dataHome() / kApplicationId;
}

std::filesystem::path applicationSupportFolder(const std::string& executableName) {
  const auto base = dataHome();
  const auto byId = base / kApplicationId;
  std::error_code ignored;
  if (!std::filesystem::is_directory(byId, ignored)) {
    const auto byName = base / executableName;
    if (std::filesystem::is_directory(byName, ignored)) return byName;
  }
  return byId;
}

Task<FileLocalStore> createLocalStore() {
  auto work = [] { return applicationSupportFolder(kExecutableName) / kStoreFolderName; };
  std::filesystem::path directory = co_await runInWorker(std::move(work), kWorkerName);
  co_return FileLocalStore(std::move(directory));
}

}  // namespace pelmora
