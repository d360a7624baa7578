// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/method_channel.h"

#include <coroutine>
#include <memory>

#include "toolkit/failure.h"
#include "toolkit/standard_method_codec.h"
#include "toolkit/timeout.h"

namespace pelmora {

namespace {

// Suspends until the messenger delivers the answer to `message`.
struct ReplyAwaiter {
  BinaryMessenger& messenger;
  std::string channel;
  Bytes message;
  std::shared_ptr<std::optional<Bytes>> reply = std::make_shared<std::optional<Bytes>>();

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    messenger.send(std::move(channel), std::move(message),
                   [reply = reply, waiter](std::optional<Bytes> answer) {
                     *reply = std::move(answer);
                     waiter.resume();
                   });
  }
  std::optional<Bytes> await_resume() { return std::move(*reply); }
};

Task<MethodResult> exchange(BinaryMessenger& messenger, std::string channel, MethodCall call) {
  Bytes message = StandardMethodCodec::encodeMethodCall(call);
  // A named awaiter, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  ReplyAwaiter awaiter{messenger, std::move(channel), std::move(message)};
  std::optional<Bytes> answer = co_await awaiter;
  if (!answer) co_return MethodResult::noHandler();
  co_return StandardMethodCodec::decodeEnvelope(*answer);
}

Task<Value> successValue(Task<MethodResult> result) {
  co_return (co_await std::move(result)).valueOrThrow();
}

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name, Clock& clock)
    : _messenger(messenger), _name(std::move(name)), _clock(clock) {}

MethodChannel::~MethodChannel() {
  if (_hasHandler) _messenger.setMessageHandler(_name, {});
}

void MethodChannel::setMethodCallHandler(Handler handler) {
  _hasHandler = static_cast<bool>(handler);
  if (!handler) {
    _messenger.setMessageHandler(_name, {});
    return;
  }
  _messenger.setMessageHandler(
      _name, [handler = std::move(handler)](Bytes message, BinaryReply binaryReply) {
        MethodReply reply(std::move(binaryReply));
        MethodCall call;
        try {
          call = StandardMethodCodec::decodeMethodCall(message);
        } catch (const Failure& failure) {
          reply.error(malformedCode, failure.message());
          return;
        }
        handler(std::move(call), std::move(reply));
      });
}

Task<MethodResult> MethodChannel::call(std::string method) {
  return call(std::move(method), Value(), std::nullopt);
}

Task<MethodResult> MethodChannel::call(std::string method, Value arguments) {
  return call(std::move(method), std::move(arguments), std::nullopt);
}

Task<MethodResult> MethodChannel::call(std::string method, Value arguments,
                                       std::optional<std::chrono::milliseconds> timeout) {
  auto task = exchange(_messenger, _name, {std::move(method), std::move(arguments)});
  if (!timeout) return task;
  return withTimeout(std::move(task), _clock, *timeout, timeoutMessage);
}

Task<Value> MethodChannel::invokeMethod(std::string method) {
  return invokeMethod(std::move(method), Value(), std::nullopt);
}

Task<Value> MethodChannel::invokeMethod(std::string method, Value arguments) {
  return invokeMethod(std::move(method), std::move(arguments), std::nullopt);
}

Task<Value> MethodChannel::invokeMethod(std::string method, Value arguments,
                                        std::optional<std::chrono::milliseconds> timeout) {
  return successValue(call(std::move(method), std::move(arguments), timeout));
}

void MethodChannel::send(std::string method, Value arguments) {
  _messenger.send(_name,
                  StandardMethodCodec::encodeMethodCall({std::move(method), std::move(arguments)}));
}

}  // namespace pelmora
