// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/widget.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/config/window_language.h"
#include "app/services/journal_image.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/platform_services.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// Lets the user pick files and gives their paths; an empty list when the user cancels. The
// editor's parts take one, so that tests can pick real files without a dialog.
using FileChooser = std::function<Task<std::vector<std::filesystem::path>>()>;

// Asks where to save `bytes`, proposing `proposedName`, and writes them there; gives the path
// written or none when the user cancels, and fails with a Failure when the write fails.
using FileSaver = std::function<Task<std::optional<std::filesystem::path>>(std::string proposedName,
                                                                           Bytes bytes)>;

// Receives a picked attachment: its reference map {"hash", "name", "size", "mime"} and its
// content as base64 text.
using AddAttachment = std::function<void(ValueMap reference, std::string base64)>;

// The desktop's open dialog for one file of any type, titled "Attach image or file".
// `dialogs` must outlive the chooser.
FileChooser attachmentChooser(FileDialogs& dialogs, const WindowLanguage& language);
// The desktop's open dialog for any number of photos, offering only the extensions "png",
// "jpg", "jpeg", "gif" and "webp".
FileChooser journalImageChooser(FileDialogs& dialogs, const WindowLanguage& language);
// The desktop's save dialog titled `title`, offering `filters`; it asks before it replaces a file.
FileSaver fileSaver(FileDialogs& dialogs, std::string title, std::vector<FileTypeFilter> filters);

// The picture types a photo may have, judged by the file name.
bool isJournalImageName(const std::string& fileName);

// Reads `file` as one attachment: its length first, then chunk by chunk, refusing before each
// chunk whatever would take it past 8 MiB, so that an oversized file is never held whole. Throws
// Failure::format("Attachment exceeds 8 MiB") for a file over the limit (also one that grows
// past it while it is read), Failure::format("Incomplete attachment") when the bytes read
// differ from the length taken first, and a file-system Failure when the file cannot be opened
// or read. The name is the file's name as the desktop shows it. Blocking: any thread but the
// main one.
JournalImage readAttachmentFile(const std::filesystem::path& file);

// Reads photos in the order given with the checks of readJournalImages. Blocking: any thread but
// the main one.
std::vector<JournalImage> readJournalImageFiles(const std::vector<std::filesystem::path>& files);

// Lets the user pick one file with `choose`, reads, hashes and encodes it on a worker, and hands
// it to `add`. Any failure shows "Could not add attachment. Maximum 8 MB per file." in the window
// of `context` and adds nothing. `alive` is the token of the editor that started it: once it is
// gone nothing is added and nothing is shown, and `context` is not touched. Whether an attachment
// was added. Main thread only.
Task<bool> pickAttachment(Gtk::Widget& context, LifetimeGuard::Token alive, FileChooser choose,
                          AddAttachment add);

// Lets the user pick photos with `choose` and reads them with readJournalImages; an empty list
// when the user cancels. Fails as readJournalImages does; the caller shows its own message.
Task<std::vector<JournalImage>> pickJournalImages(FileChooser choose);

// Reads photos on a worker, in the order given, with a running total: each file at most 8 MiB
// and the whole selection at most 32 MiB, both checked before each chunk, or the whole selection
// fails with Failure::format("Image selection exceeds attachment limits"); "Incomplete image"
// when a file's bytes differ from its length; "Unsupported image" for a name that is not PNG,
// JPEG, GIF or WebP; and the decoder's failure for a picture that does not decode.
Task<std::vector<JournalImage>> readJournalImages(std::vector<std::filesystem::path> files);

// One selection of photos holds at most this many bytes.
inline constexpr std::size_t kMaxImageSelectionBytes = 33'554'432;

}  // namespace pelmora
