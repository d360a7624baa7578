// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/rgb_color.h"
#include "app/screens/conflicts/version_diff.h"

namespace pelmora {

// A version's longer text (a body, a shopping preview, settings as JSON) to read and select but
// not edit, with the parts that differ from other versions marked: a light marker behind changed
// lines and a stronger one behind changed words.
//
// A text of up to `shortLines` lines and `shortBytes` bytes is a selectable label as tall as it
// needs; a longer one is a read-only text view that scrolls inside a frame `longHeight` high, so
// that a long body never makes the page taller than a window can be. A text view lays out all of
// its text while the main loop is idle, a few thousand pixels of lines per turn; several long
// texts handed over at once would each take such a turn in the same round of the loop. So a long
// text starts with about what its frame shows and gets the rest in pieces of about `pieceBytes`,
// one piece of one text at a time, each laid out before the next arrives. Marks reach lines as they
// arrive. The control named `id` is the label or the text view. Main thread only.
class VersionText : public Gtk::Box {
 public:
  static constexpr std::size_t shortLines = 24;
  static constexpr std::size_t shortBytes = 4000;
  static constexpr int longHeight = 360;
  static constexpr std::size_t pieceBytes = 2048;
  // The first piece: about what the frame shows.
  static constexpr std::size_t firstPieceBytes = 1536;

  VersionText(std::string_view id, const std::string& accessibleName, const std::string& text,
              bool monospace);
  ~VersionText() override;

  bool scrolls() const { return _view != nullptr; }
  // Whether all of a long text has reached the text view.
  bool complete() const { return _loaded == _text.size(); }
  // The whole text.
  const std::string& text() const { return _text; }
  // The label or text view that shows it.
  Gtk::Widget& control() { return _label ? static_cast<Gtk::Widget&>(*_label) : *_view; }
  // Replaces the marks; `marks` refers to the lines of the text.
  void setMarks(const TextMarks& marks, RgbColor line, RgbColor word);
  // The marked lines and word ranges now shown.
  std::size_t markedLines() const { return _markedLines; }
  std::size_t markedWords() const { return _markedWords; }

 private:
  void _markLabel();
  // Marks the lines from `first` on that the text view holds.
  void _markView(std::size_t first);
  // Hands the text view its next piece; false once it has all of its text.
  bool _loadPiece();
  // Hands out the pieces of every long text that still has some, one per turn of the loop.
  static bool _loadNext();

  std::string _text;
  bool _monospace = false;
  TextMarks _marks;
  RgbColor _lineColor;
  RgbColor _wordColor;
  // Short texts: the label and the byte offset where each of its lines starts.
  std::unique_ptr<Gtk::Label> _label;
  std::vector<std::size_t> _lineStarts;
  // Long texts: how much of the text, and how many of its lines, the text view holds.
  std::size_t _loaded = 0;
  std::size_t _loadedLines = 0;
  std::unique_ptr<Gtk::ScrolledWindow> _scroll;
  std::unique_ptr<Gtk::TextView> _view;
  Glib::RefPtr<Gtk::TextTag> _lineTag;
  Glib::RefPtr<Gtk::TextTag> _wordTag;
  std::size_t _markedLines = 0;
  std::size_t _markedWords = 0;
};

}  // namespace pelmora
