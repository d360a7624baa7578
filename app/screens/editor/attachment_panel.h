// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/config/window_language.h"
#include "app/screens/editor/attachment_picker.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// Finds the base64 content of an attachment by its hash; none when it is unknown. The text it
// points to must stay valid until the next change of the blobs it looks in. The editor looks in
// its draft blobs (the notebook's blobs overlaid by the diary's and the new ones) without
// building that map.
using BlobLookup = std::function<const std::string*(std::string_view hash)>;

// A lookup in one map of hash → base64 text.
BlobLookup blobsIn(std::shared_ptr<const ValueMap> blobs);

// The size an attachment row shows: the bytes divided by 1,024, raised to the next whole number,
// and " KB".
std::string attachmentSizeText(std::int64_t bytes);

// The file name proposed for saving an attachment: its name with every backslash, slash and
// control character U+0000 to U+001F replaced by "_". A name that would still name a folder
// ("", "." or "..") becomes underscores too, so that the file always lands in the chosen folder.
std::string attachmentSaveName(std::string_view name);

// The attachments of an entry, one row per reference in list order: an image or paper-clip
// symbol, the name and the size; with `remove`, a "Remove attachment" button per row that calls
// it with the hash. Below the rows, the note on the limits. Activating a row opens an image in a
// preview dialog (scaled to fit 650 pixels, scrolling, "Back" and "Save as…") and offers any
// other file for saving at once; content that is missing or fails its check opens nothing.
// Checking, decoding and saving run off the main loop. Rows are named "attachment-<i>", their
// remove buttons "remove-attachment-<i>". Main thread only.
class AttachmentPanel : public Gtk::Box {
 public:
  using Remove = std::function<void(const std::string& hash)>;

  AttachmentPanel(const WindowLanguage& language, FileSaver save);
  AttachmentPanel(const WindowLanguage& language, FileSaver save, ValueList attachments,
                  BlobLookup blobs, Remove remove);

  // Shows `attachments`; an empty `remove` shows no remove buttons.
  void update(ValueList attachments, BlobLookup blobs, Remove remove);

  std::size_t rowCount() const { return _attachments.size(); }

 private:
  void _build();
  Task<void> _show(ValueMap reference);
  Task<void> _save(std::string name, Bytes bytes);

  WindowLanguage _language;
  FileSaver _saveFile;
  ValueList _attachments;
  BlobLookup _blobs;
  Remove _remove;
  Gtk::Box _rows{Gtk::ORIENTATION_VERTICAL, 4};
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
