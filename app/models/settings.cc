// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/settings.h"

#include <algorithm>

#include "toolkit/failure.h"

namespace pelmora {
namespace {

template <std::size_t N>
bool isOneOf(const Value* value, const std::array<std::string_view, N>& names) {
  const std::string* text = value ? value->ifString() : nullptr;
  return text && std::find(names.begin(), names.end(), *text) != names.end();
}

// The text must be exactly six characters of 0–9, a–f or A–F: "1A2b3C" passes, while "#1a2b3"
// fails.
bool isSixHexDigits(const Value& value) {
  const std::string* text = value.ifString();
  return text && text->size() == 6 && std::all_of(text->begin(), text->end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

}  // namespace

ValueMap defaultSettings() {
  return ValueMap{{"theme", "system"}, {"language", "de"}};
}

void validateSettings(const ValueMap& settings) {
  // "customColors" may be absent, but when present it must be a boolean.
  if (const Value* custom = settings.find("customColors"); custom && !custom->isBool()) {
    throw Failure::format("Invalid theme preference");
  }
  if (const Value* colors = settings.find("colors")) {
    const ValueMap* map = colors->ifMap();
    if (!map) throw Failure::format("Invalid theme colors");
    // Every key must be one of kThemeColorKeys and every value six hex digits; an empty map
    // passes.
    for (const auto& [key, value] : *map) {
      const bool known =
          std::find(kThemeColorKeys.begin(), kThemeColorKeys.end(), key) != kThemeColorKeys.end();
      if (!known || !isSixHexDigits(value)) throw Failure::format("Invalid theme colors");
    }
  }
  // "theme" and "language" are required, because isOneOf gives false for a missing key. They are
  // checked last, so colour errors are reported before these.
  if (!isOneOf(settings.find("theme"), kThemeNames) ||
      !isOneOf(settings.find("language"), kLanguageCodes)) {
    throw Failure::format("Unsupported configuration");
  }
}

}  // namespace pelmora
