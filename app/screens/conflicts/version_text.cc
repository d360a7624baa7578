// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/conflicts/version_text.h"

#include <gdkmm/rgba.h>

#include "app/widgets/kit/control_name.h"

namespace pelmora {
namespace {

Gdk::RGBA rgbaOf(RgbColor color) {
  Gdk::RGBA rgba;
  rgba.set_rgba(color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1.0);
  return rgba;
}

}  // namespace

VersionText::VersionText(std::string_view id, const std::string& accessibleName,
                         const std::string& text, bool monospace)
    : _text(text) {
  get_style_context()->add_class("version-text");
  // The text view is the stop; the scrolling frame around it is none of its own.
  set_can_focus(false);
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_propagate_natural_height(true);
  set_max_content_height(maxHeight);
  nameControl(_view, id, accessibleName);
  _view.set_editable(false);
  _view.set_cursor_visible(false);
  _view.set_accepts_tab(false);
  _view.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  _view.set_monospace(monospace);
  _view.set_pixels_below_lines(2);
  Glib::RefPtr<Gtk::TextBuffer> buffer = _view.get_buffer();
  _lineTag = buffer->create_tag();
  _wordTag = buffer->create_tag();
  buffer->set_text(_text);
  add(_view);
  _view.show();
}

void VersionText::setMarks(const TextMarks& marks, RgbColor line, RgbColor word) {
  Glib::RefPtr<Gtk::TextBuffer> buffer = _view.get_buffer();
  buffer->remove_all_tags(buffer->begin(), buffer->end());
  _lineTag->property_paragraph_background_rgba() = rgbaOf(line);
  _wordTag->property_background_rgba() = rgbaOf(word);
  _markedLines = marks.size();
  _markedWords = 0;
  const int lines = buffer->get_line_count();
  // Runs of changed lines get one tag each, so that a text that differs as a whole costs one.
  std::size_t i = 0;
  while (i < marks.size()) {
    std::size_t last = i;
    while (last + 1 < marks.size() && marks[last + 1].line == marks[last].line + 1) ++last;
    if (marks[i].line >= static_cast<std::size_t>(lines)) break;
    const Gtk::TextIter start = buffer->get_iter_at_line(static_cast<int>(marks[i].line));
    Gtk::TextIter end = buffer->get_iter_at_line(static_cast<int>(marks[last].line));
    end.forward_line();
    buffer->apply_tag(_lineTag, start, end);
    i = last + 1;
  }
  for (const ChangedLine& changed : marks) {
    if (changed.line >= static_cast<std::size_t>(lines)) break;
    const int lineNumber = static_cast<int>(changed.line);
    const int lineBytes = buffer->get_iter_at_line(lineNumber).get_bytes_in_line();
    for (const TextRange& range : changed.words) {
      if (range.end > static_cast<std::size_t>(lineBytes) || range.begin >= range.end) continue;
      buffer->apply_tag(_wordTag,
                        buffer->get_iter_at_line_index(lineNumber, static_cast<int>(range.begin)),
                        buffer->get_iter_at_line_index(lineNumber, static_cast<int>(range.end)));
      ++_markedWords;
    }
  }
}

}  // namespace pelmora
