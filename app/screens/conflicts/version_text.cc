// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/conflicts/version_text.h"

#include <gdkmm/rgba.h>
#include <glibmm/main.h>
#include <pangomm/attrlist.h>

#include <algorithm>
#include <deque>

#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"

namespace pelmora {
namespace {

Gdk::RGBA rgbaOf(RgbColor color) {
  Gdk::RGBA rgba;
  rgba.set_rgba(color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1.0);
  return rgba;
}

Pango::Attribute background(RgbColor color, std::size_t begin, std::size_t end) {
  Pango::Attribute attribute = Pango::Attribute::create_attr_background(
      color.red * 257, color.green * 257, color.blue * 257);
  attribute.set_start_index(static_cast<unsigned>(begin));
  attribute.set_end_index(static_cast<unsigned>(end));
  return attribute;
}

// The long texts that still have pieces to come, in the order they were made, and the idle
// source that hands them out.
std::deque<VersionText*>& loading() {
  static std::deque<VersionText*> texts;
  return texts;
}
sigc::connection& loader() {
  static sigc::connection connection;
  return connection;
}

// The end of the piece that starts at `from`: after the first line break at least `bytes` on, or
// the end of the text.
std::size_t pieceEnd(const std::string& text, std::size_t from, std::size_t bytes) {
  if (text.size() - from <= bytes) return text.size();
  const std::size_t lineBreak = text.find('\n', from + bytes);
  return lineBreak == std::string::npos ? text.size() : lineBreak + 1;
}

}  // namespace

VersionText::VersionText(std::string_view id, const std::string& accessibleName,
                         const std::string& text, bool monospace)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), _text(text), _monospace(monospace) {
  get_style_context()->add_class("version-text");
  _lineStarts.push_back(0);
  for (std::size_t at = _text.find('\n');
       at != std::string::npos && _lineStarts.size() <= shortLines; at = _text.find('\n', at + 1)) {
    _lineStarts.push_back(at + 1);
  }
  if (_text.size() <= shortBytes && _lineStarts.size() <= shortLines) {
    _loaded = _text.size();
    _label = std::make_unique<Gtk::Label>();
    nameControl(*_label, id, accessibleName);
    _label->set_line_wrap(true);
    _label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    _label->set_xalign(0);
    _label->set_selectable(true);
    setContentText(*_label, _text);
    styleText(*_label, monospace ? TextStyle::Code : TextStyle::Body);
    pack_start(*_label, Gtk::PACK_SHRINK);
    _label->show();
    return;
  }
  _lineStarts.clear();
  _view = std::make_unique<Gtk::TextView>();
  _scroll = std::make_unique<Gtk::ScrolledWindow>();
  // The text view is the stop; the scrolling frame around it is none of its own.
  _scroll->set_can_focus(false);
  // A frame around it says that there is more to scroll to.
  _scroll->get_style_context()->add_class("version-long-text");
  _scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _scroll->set_min_content_height(longHeight);
  _scroll->set_max_content_height(longHeight);
  nameControl(*_view, id, accessibleName);
  _view->set_editable(false);
  _view->set_cursor_visible(false);
  _view->set_accepts_tab(false);
  _view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  _view->set_monospace(monospace);
  _view->set_left_margin(10);
  _view->set_right_margin(10);
  _view->set_top_margin(8);
  _view->set_bottom_margin(8);
  Glib::RefPtr<Gtk::TextBuffer> buffer = _view->get_buffer();
  _lineTag = buffer->create_tag();
  _wordTag = buffer->create_tag();
  _scroll->add(*_view);
  pack_start(*_scroll, Gtk::PACK_SHRINK);
  _scroll->show_all();
  // The first piece fills the frame at once; the rest follows one piece per turn.
  _loadPiece();
  if (!complete()) {
    loading().push_back(this);
    if (!loader().connected()) {
      loader() = Glib::signal_idle().connect(&VersionText::_loadNext, Glib::PRIORITY_LOW);
    }
  }
}

VersionText::~VersionText() {
  std::deque<VersionText*>& texts = loading();
  texts.erase(std::remove(texts.begin(), texts.end(), this), texts.end());
  if (texts.empty()) loader().disconnect();
}

bool VersionText::_loadNext() {
  std::deque<VersionText*>& texts = loading();
  while (!texts.empty() && !texts.front()->_loadPiece()) texts.pop_front();
  return !texts.empty();
}

bool VersionText::_loadPiece() {
  if (complete()) return false;
  const std::size_t end = pieceEnd(_text, _loaded, _loaded == 0 ? firstPieceBytes : pieceBytes);
  const std::size_t first = _loadedLines;
  Glib::RefPtr<Gtk::TextBuffer> buffer = _view->get_buffer();
  buffer->insert(buffer->end(), _text.data() + _loaded, _text.data() + end);
  _loaded = end;
  // Every piece but the last ends with a line break, after which the buffer holds an empty
  // line that the next piece fills.
  _loadedLines = static_cast<std::size_t>(buffer->get_line_count()) - (complete() ? 0 : 1);
  _markView(first);
  return !complete();
}

void VersionText::setMarks(const TextMarks& marks, RgbColor line, RgbColor word) {
  _marks = marks;
  _lineColor = line;
  _wordColor = word;
  if (_label) {
    _markLabel();
    return;
  }
  Glib::RefPtr<Gtk::TextBuffer> buffer = _view->get_buffer();
  buffer->remove_all_tags(buffer->begin(), buffer->end());
  _lineTag->property_paragraph_background_rgba() = rgbaOf(line);
  _wordTag->property_background_rgba() = rgbaOf(word);
  _markedLines = 0;
  _markedWords = 0;
  _markView(0);
}

void VersionText::_markLabel() {
  _markedLines = 0;
  _markedWords = 0;
  styleText(*_label, _monospace ? TextStyle::Code : TextStyle::Body);
  Pango::AttrList attributes = _label->get_attributes();
  for (const ChangedLine& changed : _marks) {
    if (changed.line >= _lineStarts.size()) break;
    const std::size_t begin = _lineStarts[changed.line];
    const std::size_t end =
        changed.line + 1 < _lineStarts.size() ? _lineStarts[changed.line + 1] - 1 : _text.size();
    Pango::Attribute lineMark = background(_lineColor, begin, end);
    attributes.insert(lineMark);
    ++_markedLines;
    for (const ByteRange& range : changed.words) {
      if (begin + range.end > end || range.begin >= range.end) continue;
      Pango::Attribute wordMark = background(_wordColor, begin + range.begin, begin + range.end);
      attributes.insert(wordMark);
      ++_markedWords;
    }
  }
  _label->set_attributes(attributes);
}

void VersionText::_markView(std::size_t first) {
  if (_marks.empty()) return;
  Glib::RefPtr<Gtk::TextBuffer> buffer = _view->get_buffer();
  const auto from = std::lower_bound(
      _marks.begin(), _marks.end(), first,
      [](const ChangedLine& changed, std::size_t line) { return changed.line < line; });
  // Runs of changed lines get one tag each, so that a text that differs as a whole costs one.
  for (auto i = from; i != _marks.end() && i->line < _loadedLines;) {
    auto last = i;
    while (std::next(last) != _marks.end() && std::next(last)->line == last->line + 1 &&
           std::next(last)->line < _loadedLines) {
      ++last;
    }
    const Gtk::TextIter start = buffer->get_iter_at_line(static_cast<int>(i->line));
    Gtk::TextIter end = buffer->get_iter_at_line(static_cast<int>(last->line));
    end.forward_line();
    buffer->apply_tag(_lineTag, start, end);
    _markedLines += static_cast<std::size_t>(last - i) + 1;
    i = std::next(last);
  }
  for (auto i = from; i != _marks.end() && i->line < _loadedLines; ++i) {
    const int lineNumber = static_cast<int>(i->line);
    const std::size_t lineBytes =
        static_cast<std::size_t>(buffer->get_iter_at_line(lineNumber).get_bytes_in_line());
    for (const ByteRange& range : i->words) {
      if (range.end > lineBytes || range.begin >= range.end) continue;
      buffer->apply_tag(_wordTag,
                        buffer->get_iter_at_line_index(lineNumber, static_cast<int>(range.begin)),
                        buffer->get_iter_at_line_index(lineNumber, static_cast<int>(range.end)));
      ++_markedWords;
    }
  }
}

}  // namespace pelmora
