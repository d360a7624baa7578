// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace pelmora {

// Where the application stands as the user sees it. The host reports resumed, inactive and
// hidden; the engine adds detached when it lets go of the application. Paused is understood but
// not sent by this host.
enum class LifecycleState { Detached, Resumed, Inactive, Hidden, Paused };

// The channel on which the host sends states as plain UTF-8 text, without reply.
inline constexpr const char* lifecycleChannel = "pelmora/lifecycle";

// The text of a state on the lifecycle channel ("resumed", "inactive", ...).
std::string_view lifecycleStateText(LifecycleState state);
// The state for a text; nullopt for anything else (including other letter cases).
std::optional<LifecycleState> parseLifecycleState(std::string_view text);

}  // namespace pelmora
