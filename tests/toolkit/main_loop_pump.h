// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace pelmora::testing {

// Iterates the main loop until `done`; gives up after a generous bound so that a fault fails the
// test instead of hanging it.
inline bool pumpUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Lets the main loop run a few rounds, for work that leaves no state to wait for.
inline void pumpFor(int iterations) {
  for (int i = 0; i < iterations; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

}  // namespace pelmora::testing
