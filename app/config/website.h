// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// The product's website, whose pages exist once per interface language. Any thread.
class Website {
 public:
  static constexpr std::string_view base = "https://pelmora.tarvo.app";

  // The full address of `page` ("support", "privacy", "" for the start page) in `languageCode`.
  static std::string address(std::string_view languageCode, std::string_view page);
};

}  // namespace pelmora
