// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "app/services/journal_image.h"
#include "toolkit/method_channel.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// Single pictures on the system clipboard, through the host's clipboard channel. Holds no state
// besides the channel (created on kImageClipboardChannel by the caller, who keeps it alive
// longer than this object). Pictures are checked and converted on a worker thread. Every call
// fails with the channel's failure (an error answer, no handler, or the time-out after
// kClipboardCallTimeout) or with the format Failures of clipboardImage and clipboardPng.
// Main thread only.
class ImageClipboard {
 public:
  explicit ImageClipboard(MethodChannel& channel) : _channel(channel) {}

  // The clipboard's picture as a checked attachment, or none when the clipboard holds none.
  Task<std::optional<JournalImage>> read() const;

  // Puts the first frame of the picture in `bytes` on the clipboard as PNG.
  Task<void> write(Bytes bytes) const;

 private:
  MethodChannel& _channel;
};

}  // namespace pelmora
