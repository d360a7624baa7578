// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/version_label.h"

#include "app/config/app_version.h"
#include "app/widgets/kit/control_name.h"

namespace pelmora {

VersionLabel::VersionLabel() {
  nameControl(*this, "version-label");
  set_selectable(true);
  get_style_context()->add_class("dim-label");
  set_text(textFor(AppVersion::read()));
}

std::string VersionLabel::textFor(const std::optional<std::string>& version) {
  return (version ? *version : std::string("—")) + std::string(creditSuffix);
}

}  // namespace pelmora
