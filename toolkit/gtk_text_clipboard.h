// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/platform_services.h"

namespace pelmora {

// The CLIPBOARD selection of the default display, as plain text. Main thread only.
class GtkTextClipboard final : public TextClipboard {
 public:
  Task<std::optional<std::string>> text() override;
  void setText(std::string text) override;
};

}  // namespace pelmora
