// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <string>
#include <string_view>

#include "app/config/rgb_color.h"
#include "app/screens/conflicts/version_diff.h"

namespace pelmora {

// A version's long text (a body, a shopping preview, settings as JSON) to read and select but not
// edit, with the parts that differ from other versions marked: a light marker behind changed
// lines and a stronger one behind changed words.
//
// The text keeps its natural height up to `maxHeight` and scrolls inside beyond that, so that a
// long body neither makes the page taller than a window can be nor is laid out all at once: the
// text view lays out only what is shown and the rest while the main loop is idle. Tab passes
// through it like any control. Main thread only.
class VersionText : public Gtk::ScrolledWindow {
 public:
  static constexpr int maxHeight = 360;

  VersionText(std::string_view id, const std::string& accessibleName, const std::string& text,
              bool monospace);

  const std::string& text() const { return _text; }
  // Replaces the marks; `marks` refers to the lines of text().
  void setMarks(const TextMarks& marks, RgbColor line, RgbColor word);
  // The marked lines and word ranges now shown, as the buffer holds them.
  std::size_t markedLines() const { return _markedLines; }
  std::size_t markedWords() const { return _markedWords; }
  Gtk::TextView& view() { return _view; }

 private:
  std::string _text;
  Gtk::TextView _view;
  Glib::RefPtr<Gtk::TextTag> _lineTag;
  Glib::RefPtr<Gtk::TextTag> _wordTag;
  std::size_t _markedLines = 0;
  std::size_t _markedWords = 0;
};

}  // namespace pelmora
