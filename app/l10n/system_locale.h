// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/l10n/locale.h"

namespace pelmora {

// Reads one environment variable; none when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment (std::getenv). Safe as long as nothing changes the environment
// concurrently, which this application never does.
std::optional<std::string> processEnvironment(std::string_view name);

// The user's preferred message locales, most preferred first, decided the way GLib's
// g_get_language_names does: the first non-empty of LANGUAGE (a colon-separated list), LC_ALL,
// LC_MESSAGES and LANG; the "C" locale (an empty Locale) when none is set.
std::vector<Locale> systemLocales(const EnvironmentLookup& environment = processEnvironment);

// The interface language the system asks for: the first of systemLocales that is one of ours
// (matchAppLanguage), else "en".
std::string systemAppLanguageCode(const EnvironmentLookup& environment = processEnvironment);

}  // namespace pelmora
