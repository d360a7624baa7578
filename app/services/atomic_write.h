// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>

#include "app/services/fs.h"

namespace pelmora {

// Replaces (or creates) `target` by `data` so that readers and a crash at any moment see either
// the old content or the new one, never a mixture: the data goes to "<name>.<uuid>.tmp" beside
// the target (".<uuid>.tmp" when that name would be too long; mode 0600, created exclusively), is
// flushed to the disk, renamed over the target, and then the folder is flushed so that the new name
// survives a power cut. The folder must exist. On failure the temporary file is removed and the
// file-system Failure passed on; a failure before the rename leaves the target untouched, a failure
// of the final folder flush leaves the new content in place. Blocking: call it on a worker thread,
// never on the main loop.
void atomicWrite(Fs& fs, const std::filesystem::path& target, std::string_view data);

}  // namespace pelmora
