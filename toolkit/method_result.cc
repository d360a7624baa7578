// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/method_result.h"

#include "toolkit/failure.h"

namespace pelmora {

MethodResult MethodResult::error(MethodError error) {
  MethodResult result(Kind::Error, {});
  result._error = std::move(error);
  return result;
}

Value MethodResult::valueOrThrow() && {
  switch (_kind) {
    case Kind::Success:
      return std::move(_value);
    case Kind::Error:
      throw Failure::channel(_error.code, _error.message.value_or(_error.code));
    case Kind::NotImplemented:
      throw Failure::channel(notImplementedCode, "Method not implemented");
    case Kind::NoHandler:
      throw Failure::channel(noHandlerCode, "No handler on the channel");
  }
  throw Failure::channel(noHandlerCode, "No handler on the channel");
}

}  // namespace pelmora
