// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/models/notebook.h"
#include "app/services/connection_record.h"
#include "toolkit/value.h"

namespace pelmora {

// What workspace.json holds: the notebook, the device preferences that never leave this device,
// and the shared-folder connection with its workspace id (both set or both none). The notebook is
// held as the immutable value the controller makes current, so building the file copies nothing.
struct WorkspaceFile {
  std::shared_ptr<const Notebook> notebook = std::make_shared<const Notebook>();
  ValueMap devicePreferences;
  std::optional<ConnectionRecord> connection;
  std::optional<std::string> workspaceId;

  // Reads a workspace text. Format Failures: "Expected a JSON object" (not an object, no
  // "notebook", preferences or credential not objects), "Invalid device preferences", "Incomplete
  // connection" and every failure of Notebook::decode. Blocking work; any thread.
  static WorkspaceFile parse(std::string_view text);

  // The canonical text to store. Checks the attachments (without hashes) first; fails with
  // "Local data exceeds 32 MiB" when the text would be larger than the workspace limit.
  // Blocking work; any thread.
  std::string encode() const;
};

// A copy for a worker thread that shares no revision with this one (see notebookJob).
inline WorkspaceFile detachForWorker(const WorkspaceFile& file) {
  return {std::make_shared<const Notebook>(file.notebook->detachedCopy()), file.devicePreferences,
          file.connection, file.workspaceId};
}

// Hands one workspace file whose notebook the caller already detached (it shares no revision or
// blob with a notebook that another thread uses) to the one job that takes it. The job takes it
// on its worker and frees it there, so neither copying nor freeing a large notebook blocks the
// main loop; copies of the hand-off share the one file, and only the job may call take().
class WorkspaceHandOff {
 public:
  explicit WorkspaceHandOff(WorkspaceFile file)
      : _slot(std::make_shared<std::optional<WorkspaceFile>>(std::move(file))) {}
  // The file; afterwards the hand-off is empty. Fails with a state Failure when taken twice.
  WorkspaceFile take() const;

 private:
  std::shared_ptr<std::optional<WorkspaceFile>> _slot;
};

inline WorkspaceHandOff detachForWorker(const WorkspaceHandOff& handOff) {
  return handOff;
}

}  // namespace pelmora
