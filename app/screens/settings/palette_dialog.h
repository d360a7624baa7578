// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/window_language.h"
#include "app/screens/settings/color_sample.h"
#include "app/screens/settings/palette_colors.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// Edits the four colours of the light ("light") or dark ("dark") theme: per colour a field of
// six hex digits, a button that opens the colour picker and the preset swatches, and below the
// text colour a hint when the text is hard to read on the background or the surface. "Reset"
// puts the built-in colours back; "Save" answers only when every field holds six hex digits.
//
// Identifiers: the dialog "palette-dialog", the fields "palette-" + name ("palette-Background"),
// their checks "palette-" + name + "-error", the picker buttons "pick-" + name, the swatches
// "preset-" + name + "-" + preset, the hint "palette-contrast-hint", the buttons
// "palette-cancel", "palette-reset" and "palette-save". Main thread only.
class PaletteDialog : public Gtk::Dialog {
 public:
  static constexpr int width = 440;
  static constexpr int resetResponse = 1;

  PaletteDialog(Gtk::Widget& from, std::string mode, ValueMap colors);
  ~PaletteDialog() override;

  // Asks over the window of `from`: the four keys of `mode` with their new values (six upper-case
  // hex digits), or none when cancelled. `from` may be gone when the task completes.
  static Task<std::optional<ValueMap>> ask(Gtk::Widget& from, std::string mode, ValueMap colors);

  // The answer for the fields as they are: none while one does not hold six hex digits.
  std::optional<ValueMap> answer() const;
  // Every field back to its built-in default.
  void reset();
  // Shows each field's check; whether all fields are valid.
  bool check();
  std::string field(std::string_view name) const;
  void setField(std::string_view name, const std::string& hex);
  std::optional<std::string> hint() const;

 private:
  struct Row {
    std::string name;
    std::string label;
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::Label title;
    Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Box input{Gtk::ORIENTATION_HORIZONTAL, 2};
    Gtk::Label prefix;
    Gtk::Entry entry;
    Gtk::Button pick;
    Gtk::Box pickContent{Gtk::ORIENTATION_HORIZONTAL, 4};
    std::unique_ptr<ColorSample> sample;
    Gtk::Label error;
    Gtk::Box presets{Gtk::ORIENTATION_HORIZONTAL, 0};
    std::vector<std::pair<std::string, ColorSample*>> presetSamples;
    bool checked = false;
  };

  void _buildRow(Row& row);
  void _redraw();
  RgbColor _shown(const Row& row) const;
  Row& _row(std::string_view name);
  const Row& _row(std::string_view name) const;
  Task<void> _pick(Row& row);

  WindowLanguage _language;
  std::string _styleClass;
  std::string _mode;
  ValueMap _colors;
  bool _updating = false;
  Gtk::ScrolledWindow _scroll;
  Gtk::Box _body{Gtk::ORIENTATION_VERTICAL, 14};
  Gtk::Label _heading;
  std::array<Row, 4> _rows;
  Gtk::Label _hint;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
