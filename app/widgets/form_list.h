// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// The vertically scrolling list that holds an editor's form: 24 pixels above and below the rows
// and, at each side, the larger of 24 pixels and half of what the window is wider than
// `maxContentWidth` plus 24, so that the form stays centred in wide windows (no maximum: 24).
// The rows are managed widgets that the list takes. Main thread only.
class FormList : public Gtk::ScrolledWindow {
 public:
  static constexpr int padding = 24;

  FormList(const std::string& identifier, const std::vector<Gtk::Widget*>& rows,
           std::optional<int> maxContentWidth = std::nullopt);

  // The space at each side for an available width.
  static int sidePadding(int available, std::optional<int> maxContentWidth);

  Gtk::Box& rows() { return *_rows; }

 private:
  // Managed: it lives inside the column that GTK destroys with the list.
  Gtk::Box* _rows;
};

}  // namespace pelmora
