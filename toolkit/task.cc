// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/task.h"

#include <glib.h>

namespace pelmora {
namespace {

UnhandledFailureHandler& handlerSlot() {
  static UnhandledFailureHandler handler;
  return handler;
}

}  // namespace

UnhandledFailureHandler setUnhandledFailureHandler(UnhandledFailureHandler handler) {
  return std::exchange(handlerSlot(), std::move(handler));
}

namespace detail {

void reportUnhandled(std::exception_ptr failure) noexcept {
  if (auto& handler = handlerSlot()) {
    handler(std::move(failure));
  } else {
    g_critical("A background operation failed and nobody awaited it");
  }
}

void iterateMainContextOnce() {
  g_main_context_iteration(nullptr, TRUE);
}

}  // namespace detail
}  // namespace pelmora
