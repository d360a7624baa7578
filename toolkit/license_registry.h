// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace pelmora {

// The licence notices of the software the program ships (fonts, libraries), in the order they
// were added, for the licence page. A second notice under the same name is kept as well: some
// packages carry several licences. Main thread only.
class LicenseRegistry {
 public:
  struct Notice {
    std::string name;
    std::string text;
  };

  static void add(std::string name, std::string text);
  static std::vector<Notice> notices();
  // Forgets every notice (tests).
  static void clear();
};

}  // namespace pelmora
