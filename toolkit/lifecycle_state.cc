// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/lifecycle_state.h"

#include <array>
#include <utility>

namespace pelmora {

namespace {

constexpr std::array<std::pair<LifecycleState, std::string_view>, 5> texts = {{
    {LifecycleState::Detached, "detached"},
    {LifecycleState::Resumed, "resumed"},
    {LifecycleState::Inactive, "inactive"},
    {LifecycleState::Hidden, "hidden"},
    {LifecycleState::Paused, "paused"},
}};

}  // namespace

std::string_view lifecycleStateText(LifecycleState state) {
  for (const auto& [s, text] : texts) {
    if (s == state) return text;
  }
  return "detached";
}

std::optional<LifecycleState> parseLifecycleState(std::string_view text) {
  for (const auto& [s, t] : texts) {
    if (t == text) return s;
  }
  return std::nullopt;
}

}  // namespace pelmora
