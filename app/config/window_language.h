// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/l10n/app_text.h"
#include "app/l10n/locale.h"

namespace pelmora {

// The interface language of one window, as its settings chose it. Screens translate through
// `tr`, always with the English text written as a string literal right in the call:
//   label.set_text(language.tr("Save"));
// A plain value; any thread.
class WindowLanguage {
 public:
  // `code` is one of the 15 interface language codes; anything else shows English.
  explicit WindowLanguage(std::string code);

  const std::string& code() const { return _code; }
  Locale locale() const;

  std::string tr(std::string_view text, const TextValues& values = {}) const;
  // A text with a count, in the form `count` takes in this language:
  //   language.trn("{count} line", "{count} lines", lines)
  // "{count}" is filled with `count` unless `values` names it.
  std::string trn(std::string_view singular, std::string_view plural, std::size_t count,
                  const TextValues& values = {}) const;
  std::string sectionLabel(std::string_view section) const;
  // The address of a page of the product website in this language.
  std::string websiteAddress(std::string_view page) const;

  friend bool operator==(const WindowLanguage&, const WindowLanguage&) = default;

 private:
  std::string _code;
};

}  // namespace pelmora
