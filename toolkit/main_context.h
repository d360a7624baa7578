// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace pelmora {

// Queues `fn` to run on the default GLib main context, after everything already queued there.
// Safe to call from any thread. `fn` never runs inside the caller.
void postToMainContext(std::function<void()> fn);

}  // namespace pelmora
