// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/locale.h"

#include <algorithm>
#include <vector>

namespace pelmora {
namespace {

bool isAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool allAlpha(std::string_view s) {
  return std::all_of(s.begin(), s.end(), isAsciiAlpha);
}
bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), isAsciiDigit);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string title(std::string_view s) {
  std::string out = lower(s);
  if (!out.empty()) out[0] = upper(out.substr(0, 1))[0];
  return out;
}

std::vector<std::string_view> splitSubtags(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-' || text[i] == '_') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// POSIX modifiers that name a script; every other modifier ("euro", "valencia") is not one.
std::string scriptOfModifier(std::string_view modifier) {
  const std::string name = lower(modifier);
  if (name == "latin") return "Latn";
  if (name == "cyrillic") return "Cyrl";
  if (name == "devanagari") return "Deva";
  return {};
}

}  // namespace

Locale Locale::parse(std::string_view name) {
  std::string_view modifier;
  if (const auto at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.empty() || name == "C" || name == "POSIX") return {};

  const std::vector<std::string_view> parts = splitSubtags(name);
  const std::string_view first = parts.front();
  if (first.size() < 2 || first.size() > 3 || !allAlpha(first)) return {};

  Locale locale;
  locale.language = lower(first);
  std::size_t i = 1;
  // An extended language subtag ("zh-yue") names the language itself.
  if (i < parts.size() && parts[i].size() == 3 && allAlpha(parts[i])) {
    locale.language = lower(parts[i]);
    ++i;
    while (i < parts.size() && parts[i].size() == 3 && allAlpha(parts[i])) ++i;
  }
  if (i < parts.size() && parts[i].size() == 4 && allAlpha(parts[i])) {
    locale.script = title(parts[i]);
    ++i;
  }
  if (i < parts.size() && ((parts[i].size() == 2 && allAlpha(parts[i])) ||
                           (parts[i].size() == 3 && allDigits(parts[i])))) {
    locale.region = upper(parts[i]);
  }
  if (locale.script.empty()) locale.script = scriptOfModifier(modifier);
  return locale;
}

std::string Locale::tag() const {
  std::string out = language;
  for (const std::string* part : {&script, &region}) {
    if (part->empty()) continue;
    if (!out.empty()) out += '-';
    out += *part;
  }
  return out;
}

}  // namespace pelmora
