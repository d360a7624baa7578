// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/value.h"

namespace pelmora {

// The way back to the sender of one message. Copies share one answer: the first send() wins and
// later ones are ignored. When the last copy goes away unanswered, the sender receives the empty
// reply. The answer reaches the sender later on the main context, never inside send().
// Main thread only.
class BinaryReply {
 public:
  using Callback = std::function<void(std::optional<Bytes>)>;

  // `deliver` receives the answer; `senderAlive` is asked right before delivery, so an answer
  // to a sender that has gone away is dropped.
  BinaryReply(Callback deliver, std::function<bool()> senderAlive);

  void send(Bytes reply) const;
  bool sent() const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace pelmora
