// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/config/window_language.h"
#include "toolkit/platform_services.h"

namespace pelmora {

// The body editor of a code snippet: a plain-text field laid out for source code (monospace
// 14 px with a line height of 1.6, a line-number gutter level with every text line, no wrapping:
// long lines scroll sideways, no spell checking), the line counter "Lines: {count}" and the
// "Copy code" button (identifier "copy-code"). The field (identifier "code-input") is a
// GtkSourceView; it highlights the syntax of the snippet's language when the language text names
// one of the offered languages, in a colour scheme that follows the window's light or dark theme.
//
// The editor holds its own copy of the text: the editor screen reads it with text(), sets it with
// setText() (which reports no edit) and hears of every edit the user makes through `onEdited`.
// `clipboard` must outlive the editor. Main thread only.
class CodeEditor : public Gtk::Box {
 public:
  CodeEditor(const WindowLanguage& language, TextClipboard& clipboard, std::string text,
             std::function<void()> onEdited);
  ~CodeEditor() override;

  std::string text() const;
  // Replaces the whole text without calling `onEdited`.
  void setText(std::string_view text);
  // The number of lines as the counter shows it: parts split at line feeds, one for no text.
  std::size_t lineCount() const;

  // Chooses the highlighting for the snippet's language text; free text naming none of the
  // offered languages shows the code unhighlighted.
  void setLanguageName(std::string_view languageName);
  // The highlighting now shown: a GtkSourceView language id, or none.
  // It is applied to the field from its first drawn frame on.
  const std::optional<std::string>& highlighting() const { return _highlighting; }

  void setEditable(bool editable);
  // The colour scheme for a dark or light window; the editor picks it from its window's theme
  // when it is added to one.
  void setDark(bool dark);
  bool dark() const { return _dark; }

  Gtk::TextView& field() { return *_field; }
  Gtk::Button& copyButton() { return _copy; }
  const Gtk::Label& lineCounter() const { return _lines; }

  // The GtkSourceView language id for a language text (matched without regard to case and
  // surrounding white space against the offered names "Bash", "C", "C#", …, "YAML"), or none.
  static std::optional<std::string_view> highlightingFor(std::string_view languageName);

  // The fixed type metrics of the code style.
  static constexpr int fontPixels = 14;
  static constexpr double lineHeight = 1.6;

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  void _onBufferChanged();
  void _updateCounter();
  void _applyScheme();
  void _applyHighlighting();
  void _copyCode();

  WindowLanguage _language;
  TextClipboard& _clipboard;
  std::function<void()> _onEdited;
  Gtk::Box _header{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label _title;
  Gtk::Label _lines;
  Gtk::Button _copy;
  Gtk::Frame _frame;
  Gtk::ScrolledWindow _scroller;
  Gtk::TextView* _field = nullptr;  // a GtkSourceView, owned by _scroller
  Gtk::Label _hint;
  Glib::RefPtr<Gtk::CssProvider> _css = Gtk::CssProvider::create();
  std::optional<std::string> _highlighting;
  // Highlighting starts once the field has drawn its first frame: the highlighter's first pass
  // runs ahead of drawing and would hold back the first frame of a long text.
  bool _drawn = false;
  bool _highlightingApplied = true;
  sigc::connection _firstDraw;
  sigc::connection _pendingHighlight;
  std::size_t _shownLines = 0;
  int _lineBox = 0;
  bool _dark = false;
  bool _quiet = false;
};

}  // namespace pelmora
