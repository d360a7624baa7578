// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string_view>

#include "toolkit/value.h"

namespace pelmora {

// The shared settings travel with the notebook as the data of its "config" revision.

inline constexpr std::array<std::string_view, 3> kThemeNames = {"system", "light", "dark"};

inline constexpr std::array<std::string_view, 15> kLanguageCodes = {
    "de", "en", "da", "es",    "fr", "it",      "ja",     "ko",
    "nb", "nl", "pl", "pt-BR", "sv", "zh-Hans", "zh-Hant"};

inline constexpr std::array<std::string_view, 8> kThemeColorKeys = {
    "lightBackground", "lightAccent", "lightText",    "darkBackground",
    "darkAccent",      "darkText",    "lightSurface", "darkSurface"};

// {"theme": "system", "language": "de"}: the settings of a notebook that has none.
ValueMap defaultSettings();

// Checks a settings map as stored in a "config" revision. Throws a format Failure:
// "Invalid theme preference", "Invalid theme colors" or "Unsupported configuration".
void validateSettings(const ValueMap& settings);

}  // namespace pelmora
