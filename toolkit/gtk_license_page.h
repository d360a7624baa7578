// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "toolkit/platform_services.h"

namespace pelmora {

// A modal window listing the notices of LicenseRegistry by name, with the selected notice's text
// beside the list and the program's version above them. Main thread only.
class GtkLicensePage final : public LicensePage {
 public:
  explicit GtkLicensePage(std::function<GtkWindow*()> parentWindow)
      : _parentWindow(std::move(parentWindow)) {}

  Task<void> show(LicensePageTexts texts) override;

  static constexpr const char* dialogName = "pelmora-licenses";

 private:
  std::function<GtkWindow*()> _parentWindow;
};

}  // namespace pelmora
