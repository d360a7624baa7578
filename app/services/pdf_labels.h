// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pelmora {

// The translated texts a PDF export writes besides the entry's own content. A plain value.
struct PdfLabels {
  std::string category;   // the label of the entry's section
  std::string due;        // "Due on"
  std::string completed;  // "Completed"
  std::string open;       // "Open"
  std::string servings;   // "Servings (optional)"

  // The labels for an entry of `section`, each English text passed through `translate` (the
  // identity gives English). Any thread, when `translate` allows it.
  static PdfLabels forSection(std::string_view section,
                              const std::function<std::string(std::string_view)>& translate);
};

}  // namespace pelmora
