// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "toolkit/binary_messenger.h"
#include "toolkit/clock.h"
#include "toolkit/method_call.h"
#include "toolkit/method_reply.h"
#include "toolkit/method_result.h"
#include "toolkit/task.h"

namespace pelmora {

// A named channel of method calls over one end of a BinaryMessenger, every message encoded with
// StandardMethodCodec so that values cross as copies.
//
// The handler receives each call with a MethodReply that it may answer at once or later; a call
// whose bytes do not decode is answered with the error malformedCode without reaching it. The
// channel object owns its handler registration: destroying it removes the handler. The messenger
// and the clock must outlive the channel. Main thread only.
class MethodChannel {
 public:
  using Handler = std::function<void(MethodCall call, MethodReply reply)>;

  MethodChannel(BinaryMessenger& messenger, std::string name, Clock& clock = Clock::system());
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return _name; }

  // Installs (or, when empty, removes) the handler of calls from the other end.
  void setMethodCallHandler(Handler handler);

  // Calls `method` on the other end. Completes with the answer, including "not implemented" and
  // "no handler"; fails with Failure(Format) when the arguments cannot be encoded or the answer
  // does not decode, and with Failure(Timeout, timeoutMessage) when `timeout` is given and runs
  // out on the channel's clock first (a late answer is then dropped). The call is sent when the
  // task starts. Overloads instead of default arguments: see "co_await under GCC 12" in
  // doc/architecture.md. Without arguments a call sends null.
  Task<MethodResult> call(std::string method);
  Task<MethodResult> call(std::string method, Value arguments);
  Task<MethodResult> call(std::string method, Value arguments,
                          std::optional<std::chrono::milliseconds> timeout);

  // Like call(), but gives only the success value and throws the other outcomes as
  // MethodResult::valueOrThrow() does.
  Task<Value> invokeMethod(std::string method);
  Task<Value> invokeMethod(std::string method, Value arguments);
  Task<Value> invokeMethod(std::string method, Value arguments,
                           std::optional<std::chrono::milliseconds> timeout);

  // Sends a call whose answer nobody waits for. Throws Failure(Format) when the arguments cannot
  // be encoded.
  void send(std::string method, Value arguments = {});

  static constexpr const char* malformedCode = "malformed-call";
  static constexpr const char* timeoutMessage = "Channel call timed out";

 private:
  BinaryMessenger& _messenger;
  std::string _name;
  Clock& _clock;
  bool _hasHandler = false;
};

}  // namespace pelmora
