// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

#include "app/services/journal_image.h"

namespace pelmora {

// A picture file the user picked for the document, read and checked as every picked photo is:
// at most 8 MiB ("Image selection exceeds attachment limits"), read whole ("Incomplete image"),
// a PNG, JPEG, GIF or WebP by its name ("Unsupported image"), and decodable (the decoder's
// "Invalid image"); all format Failures. A file that cannot be read fails with a file-system
// Failure. Reads and decodes: meant for a worker thread.
JournalImage readDocumentImageFile(const std::filesystem::path& file);

}  // namespace pelmora
