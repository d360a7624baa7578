// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "toolkit/binary_reply.h"
#include "toolkit/value.h"

namespace pelmora {

// The answer to one method call, given now or later. Copies share one answer: the first wins,
// later ones are ignored. When the last copy goes away unanswered the caller receives the error
// droppedCode, so a forgotten call never leaves its caller waiting. success() throws
// Failure(Format) for a value the codec cannot carry, leaving the call unanswered.
// Main thread only.
class MethodReply {
 public:
  explicit MethodReply(BinaryReply reply);

  void success(const Value& value = {}) const;
  void error(std::string code, std::optional<std::string> message = {}, Value details = {}) const;
  void notImplemented() const;
  bool answered() const;

  static constexpr const char* droppedCode = "no-reply";

 private:
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace pelmora
