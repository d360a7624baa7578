// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace pelmora {

// A day in the short numeric form that the interface language writes dates in ("15.12.2026" in
// German, "12/15/2026" in English, "2026/12/15" in Japanese). Unknown languages use the English
// form. Pure; any thread.
std::string compactDate(std::string_view languageCode, std::chrono::year_month_day day);

// A day in the medium form of the interface language, with the month abbreviated
// ("15. Dez. 2026" in German, "Dec 15, 2026" in English, "2026年12月15日" in Japanese). Unknown
// languages use the English form. Pure; any thread.
std::string mediumDate(std::string_view languageCode, std::chrono::year_month_day day);

}  // namespace pelmora
