// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/document_clipboard.h"

#include <algorithm>

#include "app/models/document.h"
#include "app/services/clipboard_exchange.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

bool isImageBlock(const Value& block) {
  const Value* type = block.get("type");
  return type && type->isString() && type->asString() == "image";
}

}  // namespace

Task<std::optional<ClipboardDocument>> DocumentClipboard::read() const {
  std::string method = "readDocument";
  Value arguments;
  MethodResult result =
      co_await _channel.call(std::move(method), std::move(arguments), kClipboardCallTimeout);
  // A host without document support behaves as an empty clipboard.
  if (result.kind() == MethodResult::Kind::NoHandler) co_return std::nullopt;
  Value answer = std::move(result).valueOrThrow();
  if (answer.isNull()) co_return std::nullopt;
  if (!answer.isString()) throw Failure::format("Invalid document");
  auto parse = [html = std::move(answer.asString())] { return parseClipboardDocument(html); };
  std::string workerName = "pelmora-clipboard";
  co_return co_await runInWorker(std::move(parse), std::move(workerName));
}

Task<bool> DocumentClipboard::write(ValueList blocks, ValueMap blobs) const {
  std::string text = documentText(blocks);
  if (std::none_of(blocks.begin(), blocks.end(), isImageBlock)) {
    _writePlainText(text);
    co_return true;
  }
  auto build = [blocks = std::move(blocks), blobs = std::move(blobs)] {
    return documentHtml(blocks, blobs);
  };
  std::string workerName = "pelmora-clipboard";
  std::string html = co_await runInWorker(std::move(build), std::move(workerName));
  ValueMap forms;
  forms.set("text", text);
  forms.set("html", std::move(html));
  std::string method = "writeDocument";
  Value arguments(std::move(forms));
  const Value answer = co_await _channel.invokeMethod(std::move(method), std::move(arguments),
                                                      kClipboardCallTimeout);
  const bool taken = answer.isBool() && answer.asBool();
  if (!taken) _writePlainText(text);
  co_return taken;
}

}  // namespace pelmora
