// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/services/clipboard_document.h"
#include "toolkit/method_channel.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// Whole documents with pictures on the system clipboard, as the application's own HTML form next
// to a plain-text form, through the host's clipboard channel. Holds no state besides the channel
// (created on kImageClipboardChannel by the caller and kept alive longer than this object) and
// the writer of the toolkit's plain-text clipboard. HTML is built and parsed on a worker thread.
// Calls fail with the channel's failure (an error answer, no handler, or the time-out after
// kClipboardCallTimeout) or with the format Failures of documentHtml and parseClipboardDocument.
// Main thread only.
class DocumentClipboard {
 public:
  using PlainTextWriter = std::function<void(const std::string& text)>;

  DocumentClipboard(MethodChannel& channel, PlainTextWriter writePlainText)
      : _channel(channel), _writePlainText(std::move(writePlainText)) {}

  // The clipboard's document, or none when it holds no HTML, HTML of another program, or the
  // host has no handler for documents.
  Task<std::optional<ClipboardDocument>> read() const;

  // Copies the blocks. Without pictures only the plain text is written and the answer is true;
  // otherwise the answer tells whether the host took the HTML with the pictures, and when it did
  // not, the plain text is written instead. A failure while building the HTML writes nothing.
  Task<bool> write(ValueList blocks, ValueMap blobs) const;

 private:
  MethodChannel& _channel;
  PlainTextWriter _writePlainText;
};

}  // namespace pelmora
