// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/method_reply.h"

#include "toolkit/standard_method_codec.h"

namespace pelmora {

struct MethodReply::State {
  BinaryReply reply;

  explicit State(BinaryReply r) : reply(std::move(r)) {}
  ~State() {
    if (!reply.sent()) {
      reply.send(StandardMethodCodec::encodeErrorEnvelope(
          {droppedCode, "The call was dropped without an answer", {}}));
    }
  }
};

MethodReply::MethodReply(BinaryReply reply) : _state(std::make_shared<State>(std::move(reply))) {}

void MethodReply::success(const Value& value) const {
  if (answered()) return;
  _state->reply.send(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodReply::error(std::string code, std::optional<std::string> message, Value details) const {
  if (answered()) return;
  _state->reply.send(StandardMethodCodec::encodeErrorEnvelope(
      {std::move(code), std::move(message), std::move(details)}));
}

void MethodReply::notImplemented() const {
  _state->reply.send(StandardMethodCodec::encodeNotImplementedEnvelope());
}

bool MethodReply::answered() const {
  return _state->reply.sent();
}

}  // namespace pelmora
