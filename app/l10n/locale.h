// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// A locale reduced to what language decisions need: language, script and region subtags.
// Empty fields mean "not given"; a default-constructed Locale is the neutral "C" locale.
struct Locale {
  std::string language;  // lower case, 2 or 3 letters ("de", "fil")
  std::string script;    // title case, 4 letters ("Hant"), or empty
  std::string region;    // upper case, 2 letters ("TW") or 3 digits ("158"), or empty

  // Reads a POSIX locale name ("zh_TW.UTF-8", "de_DE@euro", "sr_RS@latin", "C", "POSIX") or a
  // BCP 47 tag ("zh-Hant-TW", "pt-PT", "zh-yue-HK"). Case is normalised; a code set, variants
  // and extensions are dropped; an extended language subtag replaces the language as BCP 47
  // canonicalisation does. Never throws: a name that is not a locale gives the empty Locale.
  static Locale parse(std::string_view name);

  // The language, script and region that are present, joined with "-" ("zh-Hant-TW").
  std::string tag() const;

  friend bool operator==(const Locale&, const Locale&) = default;
};

}  // namespace pelmora
