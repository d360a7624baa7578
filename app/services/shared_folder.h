// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/connection_record.h"
#include "toolkit/task.h"

namespace pelmora {

// The largest file a shared folder reads or creates.
inline constexpr std::size_t kMaxSharedFileBytes = 33'554'432;
// How long one folder operation may take before it is given up.
inline constexpr std::chrono::seconds kSharedFolderTimeLimit{30};
// The bounds of one `readMany`: it stops after this many files, or after the file that brings
// the bytes read to this total. Small enough that a batch stays well inside the time limit.
inline constexpr std::size_t kSharedFolderBatchFiles = 64;
inline constexpr std::size_t kSharedFolderBatchBytes = 8'388'608;

// A flat folder of named, immutable files that some outside sync client delivers to the user's
// other devices. Files are only ever created: there is no overwrite, rename, delete or
// sub-folder. Every operation is asynchronous and fails with a Failure (format, file system or
// time-out); nothing is retried here. Implementations never do file I/O on the main loop.
// Start operations on the main thread; the folder must outlive the tasks it returns.
class SharedFolder {
 public:
  virtual ~SharedFolder() = default;

  // Names of all top-level entries (files, sub-folders, links), in the folder's own order.
  virtual Task<std::vector<std::string>> list() = 0;
  // The whole content of the named file.
  virtual Task<std::string> read(std::string name) = 0;
  // The contents of the first files of `names`, in order, read as one operation: at least one
  // file when `names` is not empty, and no more than the batch bounds above. Fails as `read`
  // does for the first file that cannot be read. Callers loop until every name is read. This
  // default reads one file per call; folders that can read cheaply in bulk override it.
  virtual Task<std::vector<std::string>> readMany(std::vector<std::string> names);
  // The size in bytes of the named entry, none when there is no such entry; the content is not
  // read. Tells a file that a sync client has replaced or completed since it was last seen from
  // the same file. This default reads the file; folders that can look it up override it.
  virtual Task<std::optional<std::uint64_t>> entrySize(std::string name);
  // Creates a new file with `bytes`; fails when the name exists, never replacing anything.
  virtual Task<void> create(std::string name, std::string bytes) = 0;
  // The record that reopens this folder on this device.
  virtual ConnectionRecord credential() const = 0;
};

// Checks a shared-folder file name: 1 to 180 characters of A-Z, a-z, 0-9, ".", "_", "-", and
// neither "." nor "..". Throws Failure::format("Invalid file name") otherwise.
void sharedFileName(std::string_view name);

}  // namespace pelmora
