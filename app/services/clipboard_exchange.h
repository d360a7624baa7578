// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace pelmora {

// The host's clipboard channel for pictures and documents, and how long one call may take
// before it counts as failed.
inline constexpr const char* kImageClipboardChannel = "app.tarvo.pelmora/image_clipboard";
inline constexpr std::chrono::milliseconds kClipboardCallTimeout{20'000};

}  // namespace pelmora
