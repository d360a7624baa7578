// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/image_clipboard.h"

#include "app/services/clipboard_exchange.h"
#include "app/services/clipboard_image.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {

Task<std::optional<JournalImage>> ImageClipboard::read() const {
  std::string method = "readImage";
  Value arguments;
  Value answer = co_await _channel.invokeMethod(std::move(method), std::move(arguments),
                                                kClipboardCallTimeout);
  if (answer.isNull()) co_return std::nullopt;
  if (!answer.isBytes()) throw Failure::format("Unsupported clipboard image format");
  auto check = [bytes = std::move(answer.asBytes())] { return clipboardImage(bytes); };
  std::string workerName = "pelmora-clipboard";
  co_return co_await runInWorker(std::move(check), std::move(workerName));
}

Task<void> ImageClipboard::write(Bytes bytes) const {
  auto convert = [bytes = std::move(bytes)] { return clipboardPng(bytes); };
  std::string workerName = "pelmora-clipboard";
  Bytes png = co_await runInWorker(std::move(convert), std::move(workerName));
  std::string method = "writeImage";
  Value arguments(std::move(png));
  co_await _channel.invokeMethod(std::move(method), std::move(arguments), kClipboardCallTimeout);
}

}  // namespace pelmora
