// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/binary_reply.h"
#include "toolkit/value.h"

namespace pelmora {

// One end of a two-way connection of named channels between the host and the application logic.
// A message sent on one end goes to the handler that the other end registered for the channel.
//
// Delivery is asynchronous on the default main context, in the order of the send() calls, and
// never inside send(); answers travel back the same way. The sender's callback receives the
// handler's answer, or nullopt when the other end has no handler for the channel (or is gone).
// Answers to an end that has been destroyed are dropped. Main thread only.
class BinaryMessenger {
 public:
  using MessageHandler = std::function<void(Bytes message, BinaryReply reply)>;
  using ReplyCallback = BinaryReply::Callback;

  // Two connected ends; by convention the first is the host's, the second the application's.
  static std::pair<std::unique_ptr<BinaryMessenger>, std::unique_ptr<BinaryMessenger>> createPair();

  ~BinaryMessenger();
  BinaryMessenger(const BinaryMessenger&) = delete;
  BinaryMessenger& operator=(const BinaryMessenger&) = delete;

  // Installs the handler for messages arriving on `channel`; an empty handler removes it.
  void setMessageHandler(const std::string& channel, MessageHandler handler);
  bool hasMessageHandler(const std::string& channel) const;

  // Sends `message` to the other end. Without `onReply` the answer is not wanted.
  void send(std::string channel, Bytes message, ReplyCallback onReply = {});

 private:
  struct Link;
  BinaryMessenger(std::shared_ptr<Link> link, int side);

  std::shared_ptr<Link> _link;
  int _side;
};

}  // namespace pelmora
