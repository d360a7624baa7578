// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/binary_messenger.h"

#include <map>

#include "toolkit/main_context.h"

namespace pelmora {

struct BinaryMessenger::Link {
  struct End {
    bool alive = true;
    std::map<std::string, MessageHandler, std::less<>> handlers;
  };
  End ends[2];
};

std::pair<std::unique_ptr<BinaryMessenger>, std::unique_ptr<BinaryMessenger>>
BinaryMessenger::createPair() {
  auto link = std::make_shared<Link>();
  return {std::unique_ptr<BinaryMessenger>(new BinaryMessenger(link, 0)),
          std::unique_ptr<BinaryMessenger>(new BinaryMessenger(link, 1))};
}

BinaryMessenger::BinaryMessenger(std::shared_ptr<Link> link, int side)
    : _link(std::move(link)), _side(side) {}

BinaryMessenger::~BinaryMessenger() {
  auto& end = _link->ends[_side];
  end.alive = false;
  // Handlers may hold the last copies of replies; dropping them answers those calls.
  auto handlers = std::move(end.handlers);
  end.handlers.clear();
}

void BinaryMessenger::setMessageHandler(const std::string& channel, MessageHandler handler) {
  auto& handlers = _link->ends[_side].handlers;
  if (handler) {
    handlers[channel] = std::move(handler);
  } else {
    handlers.erase(channel);
  }
}

bool BinaryMessenger::hasMessageHandler(const std::string& channel) const {
  return _link->ends[_side].handlers.contains(channel);
}

void BinaryMessenger::send(std::string channel, Bytes message, ReplyCallback onReply) {
  postToMainContext([link = _link, from = _side, channel = std::move(channel),
                     message = std::move(message), onReply = std::move(onReply)]() mutable {
    auto& target = link->ends[1 - from];
    auto alive = [link, from] { return link->ends[from].alive; };
    auto found = target.alive ? target.handlers.find(channel) : target.handlers.end();
    if (found == target.handlers.end()) {
      if (onReply && alive()) onReply(std::nullopt);
      return;
    }
    // A copy, so that the handler may replace or remove itself while it runs.
    MessageHandler handler = found->second;
    handler(std::move(message), BinaryReply(std::move(onReply), std::move(alive)));
  });
}

}  // namespace pelmora
