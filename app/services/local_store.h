// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/services/fs.h"
#include "toolkit/clock.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/task.h"

namespace pelmora {

// The whole local state in one file, workspace.json, in the store folder. Every write goes
// through a temporary file and a rename under an exclusive flock on workspace.lock, and only
// when the file still holds the text this store last read or wrote, so that two windows or
// processes on one folder never silently overwrite each other. Safety backups go to backups/.
// The store moves texts; it does not look into them.
//
// The asynchronous operations do their file work on a worker thread and resume on the main
// loop; start and await them there, one at a time, while the store is alive. Failures are
// file-system Failures from the file operations and the state Failure `changedElsewhere`; a
// failed write leaves workspace.json and `lastText` as they were.
class FileLocalStore {
 public:
  static constexpr const char* changedElsewhere =
      "Local data changed in another window. Reopen pelmora before saving.";

  // A store on `directory`; creates nothing. `clock` names the backups and must outlive the store.
  FileLocalStore(std::filesystem::path directory, std::shared_ptr<Fs> fs, Clock& clock);
  explicit FileLocalStore(std::filesystem::path directory);
  FileLocalStore(FileLocalStore&&) = default;
  FileLocalStore& operator=(FileLocalStore&&) = default;
  ~FileLocalStore();

  const std::filesystem::path& directory() const { return _directory; }
  // workspace.json in the store folder.
  std::filesystem::path file() const { return _directory / "workspace.json"; }
  std::filesystem::path backupFolder() const { return _directory / "backups"; }
  // The exact text of workspace.json as last read or written; none when the last read found no
  // file (or nothing was read yet).
  const std::string* lastText() const { return _lastText.get(); }

  // The content of workspace.json, or null when it does not exist; either way it becomes
  // `lastText`. On failure `lastText` is unchanged. The text is shared, never changed. First
  // removes, under the workspace lock, the temporary files (workspace.json.<uuid>.tmp and those of
  // backups) that a process killed while writing left behind; that clean-up never fails the read.
  Task<std::shared_ptr<const std::string>> read();
  // Replaces workspace.json by `text`; on success `lastText` becomes `text`.
  Task<void> write(std::string text);
  // Writes `text` to a new file backups/<microseconds>-<uuid>.pelmora.json and returns its full
  // path. Takes no lock and leaves `lastText` alone.
  Task<std::string> backup(std::string text);

  // packet-checks.json in the store folder: the sync's record of damaged shared-folder packets,
  // which only this device reads. Only the holder of the profile lock writes it.
  std::filesystem::path packetChecksFile() const { return _directory / "packet-checks.json"; }
  // Its text, or null when it is missing, unreadable or larger than 1 MiB: it only saves waiting,
  // so a lost record just starts anew.
  Task<std::shared_ptr<const std::string>> readPacketChecks();
  // Replaces it by `text` (atomically, 0600); fails with the file-system Failure.
  Task<void> writePacketChecks(std::string text);

 private:
  std::filesystem::path _directory;
  std::shared_ptr<Fs> _fs;
  Clock* _clock;
  // Immutable once set, so a worker may read it while the main thread keeps it.
  std::shared_ptr<const std::string> _lastText;
  // Ends with the store (a moved-to store has its own): a write whose worker finishes later then
  // leaves the store's fields alone.
  LifetimeGuard _lifetime;
};

// The per-user data folder of the program, the application support folder of "pelmora": the
// folder that holds the profile lock and the store folder. Decide it before taking the lock,
// which creates it. Looks at the disk but creates nothing. Any thread.
std::filesystem::path applicationDataFolder();

// The per-user application support folder: $XDG_DATA_HOME, or ~/.local/share when that is unset
// or not absolute, joined with "app.tarvo.pelmora"; when only a folder named `executableName`
// exists there, that one. Looks at the disk but creates nothing. Blocking; any thread.
std::filesystem::path applicationSupportFolder(const std::string& executableName);

// A store on the "pelmora" subfolder of the application support folder of the program
// "pelmora". Creates nothing. Start and await on the main loop.
Task<FileLocalStore> createLocalStore();

}  // namespace pelmora
