// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/image_clipboard.h"

#include "app/services/clipboard_exchange.h"
#include "app/services/clipboard_image.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {

Task<std::optional<JournalImage>> ImageClipboard::read() const {
  Value answer = co_await _channel.invokeMethod("readImage", Value(), kClipboardCallTimeout);
  if (answer.isNull()) co_return std::nullopt;
  if (!answer.isBytes()) throw Failure::format("Unsupported clipboard image format");
  auto check = [bytes = std::move(answer.asBytes())] { return clipboardImage(bytes); };
  co_return co_await runInWorker(std::move(check), std::string("pelmora-clipboard"));
}

Task<void> ImageClipboard::write(Bytes bytes) const {
  auto convert = [bytes = std::move(bytes)] { return clipboardPng(bytes); };
  Bytes png = co_await runInWorker(std::move(convert), std::string("pelmora-clipboard"));
  co_await _channel.invokeMethod("writeImage", Value(std::move(png)), kClipboardCallTimeout);
}

}  // namespace pelmora
