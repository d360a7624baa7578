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
// held as the immutable value the controller makes current, so building the file copies nothing,
// and the whole file may be handed to a worker as it is.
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

}  // namespace pelmora
