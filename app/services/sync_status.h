// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/services/connection_record.h"

namespace pelmora {

class NotesController;

// The steps of a sync in the order they happen; the order picks the labels.
enum class SyncPhase { listing, reading, merging, publishing, saving };

// How far a sync has come: `total` 0 means the phase has no countable steps.
struct SyncProgress {
  SyncPhase phase = SyncPhase::listing;
  std::uint64_t done = 0;
  std::uint64_t total = 0;

  friend bool operator==(const SyncProgress&, const SyncProgress&) = default;
};

// The user-visible texts below are translated into `language`: one of the interface language
// codes or any locale name (see PelmoraStrings::t); the English text when there is no
// translation. Pure reads; the controller forms are for the main thread only.

// The label of a phase, e.g. "Checking folder …".
std::string syncPhaseLabel(std::string_view language, SyncPhase phase);
// The label, and " done / total" when the phase counts steps.
std::string syncProgressText(std::string_view language, const SyncProgress& progress);

// The text shown for a stored failure text: a stored WebDAV failure gets the explaining sentence
// and a line break in front of the stored text; any other failure text is shown in `language`
// (workspaceFailureText).
std::string workspaceErrorText(std::string_view language, const std::string& text);

// Labels of the controller's connection.
std::string storageProviderLabel(std::string_view language, const NotesController& controller);
std::string storageConnectionLabel(std::string_view language, const NotesController& controller);
bool isFolderConnection(const NotesController& controller);
std::string syncTooltip(std::string_view language, const NotesController& controller);

// The same decisions on plain values, for callers that hold no controller.
std::string storageProviderLabel(std::string_view language, const ConnectionRecord& connection,
                                 const std::string& folderLabel);
bool isFolderConnection(const ConnectionRecord* connection);
std::string syncTooltip(std::string_view language, bool syncing, bool failed, bool unsynced);

}  // namespace pelmora
