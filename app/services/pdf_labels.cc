// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/pdf_labels.h"

#include <array>
#include <utility>

namespace pelmora {
namespace {

std::string_view sectionText(std::string_view section) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kLabels = {{
      {"task", "Tasks"},
      {"idea", "Ideas"},
      {"snippet", "Snippets"},
      {"shopping", "Shopping lists"},
      {"recipe", "Recipes"},
      {"homework", "Homework"},
      {"packing", "Packing lists"},
      {"travel", "Trips"},
      {"journal", "Diary"},
      {"diary", "Diary"},
  }};
  for (const auto& [name, label] : kLabels) {
    if (name == section) return label;
  }
  return "Notes";
}

}  // namespace

PdfLabels PdfLabels::forSection(std::string_view section,
                                const std::function<std::string(std::string_view)>& translate) {
  return PdfLabels{.category = translate(sectionText(section)),
                   .due = translate("Due on"),
                   .completed = translate("Completed"),
                   .open = translate("Open"),
                   .servings = translate("Servings (optional)")};
}

}  // namespace pelmora
