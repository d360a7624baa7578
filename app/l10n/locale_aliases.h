// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/l10n/locale.h"

namespace pelmora {

// The locale with deprecated and overlong subtags replaced by their current forms, following
// the alias data of the common locale repository for the languages and regions that matter to
// this application: retired language codes ("iw" → "he", "no" → "nb", "sh" → "sr-Latn"),
// three-letter codes that have a two-letter form ("deu" → "de"), retired region codes
// ("BU" → "MM") and numeric regions ("158" → "TW"). A replacement script fills the script only
// when the locale has none. Pure function; any thread.
Locale canonicalLocale(const Locale& locale);

}  // namespace pelmora
