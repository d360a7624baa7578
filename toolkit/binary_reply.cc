// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/binary_reply.h"

#include "toolkit/main_context.h"

namespace pelmora {

struct BinaryReply::State {
  Callback deliver;
  std::function<bool()> senderAlive;
  bool sent = false;

  void post(std::optional<Bytes> reply) {
    sent = true;
    if (!deliver) return;
    postToMainContext([deliver = std::move(deliver), alive = std::move(senderAlive),
                       reply = std::move(reply)]() mutable {
      if (alive()) deliver(std::move(reply));
    });
  }

  ~State() {
    if (!sent) post(Bytes{});
  }
};

BinaryReply::BinaryReply(Callback deliver, std::function<bool()> senderAlive)
    : _state(std::make_shared<State>()) {
  _state->deliver = std::move(deliver);
  _state->senderAlive = std::move(senderAlive);
}

void BinaryReply::send(Bytes reply) const {
  if (_state->sent) return;
  _state->post(std::move(reply));
}

bool BinaryReply::sent() const {
  return _state->sent;
}

}  // namespace pelmora
