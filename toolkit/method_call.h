// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "toolkit/value.h"

namespace pelmora {

// One call on a method channel: the method's name and its arguments (null when there are none).
struct MethodCall {
  std::string method;
  Value arguments;

  friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

}  // namespace pelmora
