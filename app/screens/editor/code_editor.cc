// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/editor/code_editor.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>
#include <gtksourceview/gtksource.h>
#include <pangomm/fontdescription.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

struct Highlighting {
  std::string_view name;  // as the language selector offers it
  std::string_view id;    // the GtkSourceView language id
};

constexpr std::array<Highlighting, 22> kHighlightings{{
    {"Bash", "sh"},
    {"C", "c"},
    {"C#", "c-sharp"},
    {"C++", "cpp"},
    {"CSS", "css"},
    {"Dart", "dart"},
    {"Go", "go"},
    {"HTML", "html"},
    {"Java", "java"},
    {"JavaScript", "js"},
    {"JSON", "json"},
    {"Kotlin", "kotlin"},
    {"Markdown", "markdown"},
    {"PHP", "php"},
    {"PowerShell", "powershell"},
    {"Python", "python3"},
    {"Rust", "rust"},
    {"SQL", "sql"},
    {"Swift", "swift"},
    {"TypeScript", "typescript"},
    {"XML", "xml"},
    {"YAML", "yaml"},
}};

// Schemes shipped with GtkSourceView whose backgrounds sit well on the light and dark palettes.
constexpr const char* kLightScheme = "tango";
constexpr const char* kDarkScheme = "oblivion";

// The visible lines of code text are at least this many.
constexpr int kMinimumLines = 12;
// Beyond this many lines the field scrolls inside its box instead of growing the page.
constexpr int kMaximumShownLines = 24;
// Space between the gutter and the text, and after the longest line.
constexpr int kGutterGap = 12;
constexpr int kTrailingSpace = 24;

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

GtkSourceBuffer* sourceBuffer(Gtk::TextView& view) {
  return GTK_SOURCE_BUFFER(gtk_text_view_get_buffer(view.gobj()));
}

}  // namespace

std::optional<std::string_view> CodeEditor::highlightingFor(std::string_view languageName) {
  const std::string_view name = trimmed(languageName);
  for (const Highlighting& entry : kHighlightings) {
    if (sameIgnoringCase(entry.name, name)) return entry.id;
  }
  return std::nullopt;
}

CodeEditor::CodeEditor(const WindowLanguage& language, TextClipboard& clipboard, std::string text,
                       std::function<void()> onEdited)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      _language(language),
      _clipboard(clipboard),
      _onEdited(std::move(onEdited)) {
  // Header: what the box holds and the counter at the start, "Copy code" at the end.
  _title.set_text(_language.tr("Content"));
  styleText(_title, TextStyle::Label);
  _header.pack_start(_title, false, false);
  styleText(_lines, TextStyle::Small);
  _lines.get_style_context()->add_class("dim-label");
  _lines.set_xalign(0);
  _lines.set_valign(Gtk::ALIGN_BASELINE);
  _title.set_valign(Gtk::ALIGN_BASELINE);
  _header.pack_start(_lines, true, true);
  const std::string copyLabel = _language.tr("Copy code");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_BUTTON);
  hideFromScreenReaders(*icon);
  inner->pack_start(*icon, false, false);
  inner->pack_start(*Gtk::make_managed<Gtk::Label>(copyLabel), false, false);
  _copy.add(*inner);
  _copy.get_style_context()->add_class("flat");
  nameControl(_copy, "copy-code", copyLabel);
  _copy.signal_clicked().connect(sigc::mem_fun(*this, &CodeEditor::_copyCode));
  _header.pack_end(_copy, false, false);
  pack_start(_header, false, false);

  // The field: a GtkSourceView with the code style, unwrapped, with line numbers.
  GtkWidget* view = gtk_source_view_new();
  _field = Gtk::manage(Glib::wrap(GTK_TEXT_VIEW(view)));
  GtkSourceView* source = GTK_SOURCE_VIEW(view);
  gtk_source_view_set_show_line_numbers(source, TRUE);
  gtk_source_view_set_auto_indent(source, TRUE);
  gtk_source_view_set_tab_width(source, 4);
  gtk_source_view_set_smart_home_end(source, GTK_SOURCE_SMART_HOME_END_BEFORE);
  _field->set_wrap_mode(Gtk::WRAP_NONE);
  _field->set_monospace(true);
  // Tab moves the focus on, as in every other field of the form; Enter keeps the indentation.
  _field->set_accepts_tab(false);
  _field->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  _field->set_direction(Gtk::TEXT_DIR_LTR);
  _field->set_left_margin(kGutterGap);
  _field->set_right_margin(kTrailingSpace);
  nameControl(*_field, "code-input", _language.tr("Content"));

  // Line height 1.6: the rest of the line box above and below the font's own height, so that
  // the gutter, which draws each number in its line's box, stays level with the text.
  Pango::FontDescription font("monospace");
  font.set_absolute_size(fontPixels * PANGO_SCALE);
  const Pango::FontMetrics metrics = _field->get_pango_context()->get_metrics(font);
  const int natural = static_cast<int>(
      std::ceil(double(metrics.get_ascent() + metrics.get_descent()) / PANGO_SCALE));
  const int wanted = static_cast<int>(std::lround(fontPixels * lineHeight));
  const int extra = std::max(0, wanted - natural);
  _field->set_pixels_above_lines(extra / 2);
  _field->set_pixels_below_lines(extra - extra / 2);
  // No top or bottom margin: with one, GTK 3 draws the first frame of a long text before it has
  // measured the lines on screen, and lays out every line of the text for that frame.
  const int lineBox = natural + extra;

  // The field's own style: the code font, no fill of its own (the scheme draws the background),
  // a two-pixel cursor.
  _css->load_from_data(
      "textview, textview text, textview border { font-family: monospace; font-size: 14px; "
      "font-weight: 400; letter-spacing: 0; }\n"
      "textview { -GtkWidget-cursor-aspect-ratio: 0.09; }\n");
  _field->get_style_context()->add_provider(_css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  // The hint, shown over an empty field where the text starts.
  _hint.set_text(_language.tr("Enter code …"));
  _hint.get_style_context()->add_class("dim-label");
  _hint.get_style_context()->add_provider(_css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  hideFromScreenReaders(_hint);
  _hint.set_no_show_all(true);
  _field->add_child_in_window(_hint, Gtk::TEXT_WINDOW_TEXT, kGutterGap, extra / 2);

  _scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  _scroller.set_can_focus(false);
  _lineBox = lineBox;
  _scroller.add(*_field);
  _frame.set_shadow_type(Gtk::SHADOW_IN);
  _frame.add(_scroller);
  pack_start(_frame, true, true);

  gtk_source_buffer_set_highlight_syntax(sourceBuffer(*_field), TRUE);
  gtk_source_buffer_set_highlight_matching_brackets(sourceBuffer(*_field), FALSE);
  setText(text);
  _field->get_buffer()->signal_changed().connect(
      sigc::mem_fun(*this, &CodeEditor::_onBufferChanged));
  _applyScheme();
  _firstDraw = _field->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        _drawn = true;
        _firstDraw.disconnect();
        if (!_highlightingApplied) {
          _pendingHighlight = Glib::signal_idle().connect(
              [this] {
                _applyHighlighting();
                return false;
              },
              Glib::PRIORITY_DEFAULT_IDLE);
        }
        return false;
      },
      false);
  show_all_children();
}

CodeEditor::~CodeEditor() {
  _firstDraw.disconnect();
  _pendingHighlight.disconnect();
}

std::string CodeEditor::text() const {
  return _field->get_buffer()->get_text(true);
}

void CodeEditor::setText(std::string_view text) {
  _quiet = true;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(_field->gobj());
  // Setting a text is not an edit the user can undo.
  gtk_source_buffer_begin_not_undoable_action(GTK_SOURCE_BUFFER(buffer));
  gtk_text_buffer_set_text(buffer, text.data(), static_cast<int>(text.size()));
  gtk_source_buffer_end_not_undoable_action(GTK_SOURCE_BUFFER(buffer));
  _quiet = false;
  _updateCounter();
}

std::size_t CodeEditor::lineCount() const {
  return static_cast<std::size_t>(_field->get_buffer()->get_line_count());
}

void CodeEditor::setLanguageName(std::string_view languageName) {
  const std::optional<std::string_view> id = highlightingFor(languageName);
  std::optional<std::string> wanted;
  if (id && gtk_source_language_manager_get_language(gtk_source_language_manager_get_default(),
                                                     std::string(*id).c_str())) {
    wanted = std::string(*id);  // otherwise not installed: plain text
  }
  if (wanted == _highlighting) return;
  _highlighting = std::move(wanted);
  _highlightingApplied = false;
  if (_drawn) _applyHighlighting();
}

void CodeEditor::_applyHighlighting() {
  _pendingHighlight.disconnect();
  if (_highlightingApplied) return;
  _highlightingApplied = true;
  GtkSourceLanguage* language =
      _highlighting ? gtk_source_language_manager_get_language(
                          gtk_source_language_manager_get_default(), _highlighting->c_str())
                    : nullptr;
  gtk_source_buffer_set_language(sourceBuffer(*_field), language);
}

void CodeEditor::setEditable(bool editable) {
  _field->set_editable(editable);
  _field->set_cursor_visible(editable);
}

void CodeEditor::setDark(bool dark) {
  _dark = dark;
  _applyScheme();
}

void CodeEditor::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Box::on_hierarchy_changed(previousToplevel);
  if (const WindowContext* context = windowContextOf(*this)) {
    if (context->theme().dark() != _dark) setDark(context->theme().dark());
  }
}

void CodeEditor::_applyScheme() {
  GtkSourceStyleScheme* scheme = gtk_source_style_scheme_manager_get_scheme(
      gtk_source_style_scheme_manager_get_default(), _dark ? kDarkScheme : kLightScheme);
  gtk_source_buffer_set_style_scheme(sourceBuffer(*_field), scheme);
}

void CodeEditor::_onBufferChanged() {
  _updateCounter();
  if (!_quiet && _onEdited) _onEdited();
}

void CodeEditor::_updateCounter() {
  const std::size_t lines = lineCount();
  _hint.set_visible(_field->get_buffer()->size() == 0);
  if (lines == _shownLines) return;
  _shownLines = lines;
  // The box grows with the text up to its largest size, from the line count alone: asking the
  // field for its height would lay out every line of a long text before the first frame.
  const std::size_t shown = std::clamp<std::size_t>(lines, kMinimumLines, kMaximumShownLines);
  _scroller.set_min_content_height(static_cast<int>(shown) * _lineBox);
  _lines.set_text(_language.tr("Lines: {count}", {{"count", std::to_string(lines)}}));
}

void CodeEditor::_copyCode() {
  std::string message;
  try {
    _clipboard.setText(text());
    message = _language.tr("Code copied.");
  } catch (const Failure&) {
    // The desktop refused the clipboard; nothing else is expected to fail here.
    message = _language.tr("Could not copy.");
  }
  showMessage(*this, message);
}

}  // namespace pelmora
