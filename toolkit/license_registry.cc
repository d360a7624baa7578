// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/license_registry.h"

namespace pelmora {

namespace {

std::vector<LicenseRegistry::Notice>& registry() {
  static std::vector<LicenseRegistry::Notice> notices;
  return notices;
}

}  // namespace

void LicenseRegistry::add(std::string name, std::string text) {
  registry().push_back({std::move(name), std::move(text)});
}

std::vector<LicenseRegistry::Notice> LicenseRegistry::notices() {
  return registry();
}

void LicenseRegistry::clear() {
  registry().clear();
}

}  // namespace pelmora
