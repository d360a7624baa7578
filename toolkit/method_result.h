// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "toolkit/value.h"

namespace pelmora {

// The error a handler answers with: a short machine-readable code, an optional human-readable
// message and free-form details.
struct MethodError {
  std::string code;
  std::optional<std::string> message;
  Value details;

  friend bool operator==(const MethodError&, const MethodError&) = default;
};

// The outcome of a method call as the caller sees it. Besides the three answers a handler can
// give (a value, an error, "not implemented"), `NoHandler` says that nobody listened on the
// channel, so a caller can tell an absent peer from one that refused.
class MethodResult {
 public:
  enum class Kind { Success, Error, NotImplemented, NoHandler };

  static MethodResult success(Value value) { return MethodResult(Kind::Success, std::move(value)); }
  static MethodResult error(MethodError error);
  static MethodResult notImplemented() { return MethodResult(Kind::NotImplemented, {}); }
  static MethodResult noHandler() { return MethodResult(Kind::NoHandler, {}); }

  Kind kind() const { return _kind; }
  bool isSuccess() const { return _kind == Kind::Success; }
  // The success value; null for the other kinds.
  const Value& value() const { return _value; }
  Value takeValue() { return std::move(_value); }
  // The error; only meaningful when kind() is Error.
  const MethodError& error() const { return _error; }

  // Gives the success value, or throws Failure(Channel) whose code is the error's code (its
  // message the error's message, or the code when there is none), notImplementedCode or
  // noHandlerCode.
  Value valueOrThrow() &&;

  static constexpr const char* notImplementedCode = "not-implemented";
  static constexpr const char* noHandlerCode = "no-handler";

  friend bool operator==(const MethodResult&, const MethodResult&) = default;

 private:
  MethodResult(Kind kind, Value value) : _kind(kind), _value(std::move(value)) {}
  Kind _kind;
  Value _value;
  MethodError _error;
};

}  // namespace pelmora
