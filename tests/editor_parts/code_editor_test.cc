// SPDX-License-Identifier: GPL-3.0-or-later
// The code editor as a real widget in a window root: the line counter, edits, the layout of the
// code lines, highlighting by language and theme, copying, names and keyboard reach.
#include <gtest/gtest.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <gtksourceview/gtksource.h>

#include <cmath>
#include <optional>
#include <string>

#include "app/screens/editor/code_editor.h"
#include "app/screens/pelmora_app.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"
#include "toolkit/gtk_text_clipboard.h"

namespace pelmora {
namespace {

using testing::settle;

class CodeEditorTest : public testing::ShellFixture {
 protected:
  // Shows a code editor holding `text` in a window root of the given theme, 480 wide.
  void show(const std::string& text, const std::string& theme = "light") {
    ASSERT_TRUE(setConfig("language", "en"));
    ASSERT_TRUE(setConfig("theme", theme));
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.clock = &clock;
    options.home = [this, text](PelmoraApp& root) {
      editor = Gtk::make_managed<CodeEditor>(root.language(), clipboard, text, [this] { ++edits; });
      return editor;
    };
    app = std::make_unique<PelmoraApp>(std::move(options));
    window.add(*app);
    window.set_default_size(480, 600);
    window.show_all();
    settle();
  }
  void TearDown() override {
    window.remove();
    app.reset();
    ShellFixture::TearDown();
  }

  std::string schemeId() {
    GtkSourceBuffer* buffer = GTK_SOURCE_BUFFER(gtk_text_view_get_buffer(editor->field().gobj()));
    return gtk_source_style_scheme_get_id(gtk_source_buffer_get_style_scheme(buffer));
  }
  std::string languageId() {
    GtkSourceBuffer* buffer = GTK_SOURCE_BUFFER(gtk_text_view_get_buffer(editor->field().gobj()));
    GtkSourceLanguage* language = gtk_source_buffer_get_language(buffer);
    return language ? gtk_source_language_get_id(language) : "";
  }

  GtkTextClipboard clipboard;
  std::unique_ptr<PelmoraApp> app;
  Gtk::Window window;
  CodeEditor* editor = nullptr;
  int edits = 0;
};

TEST_F(CodeEditorTest, CountsLinesAndReportsOnlyTheUsersEdits) {
  show("");
  EXPECT_EQ(editor->lineCounter().get_text(), "Lines: 1") << "an empty snippet has one line";
  EXPECT_EQ(editor->text(), "");
  editor->setText("one\ntwo\n");
  settle();
  EXPECT_EQ(editor->lineCounter().get_text(), "Lines: 3")
      << "a text ending in a line feed has one more line";
  EXPECT_EQ(edits, 0) << "setting the text is no edit";

  auto buffer = editor->field().get_buffer();
  buffer->place_cursor(buffer->end());
  buffer->insert_interactive_at_cursor("three");
  buffer->insert_interactive_at_cursor("\nfour");
  settle();
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(editor->text(), "one\ntwo\nthree\nfour");
  EXPECT_EQ(editor->lineCount(), 4u);
  EXPECT_EQ(editor->lineCounter().get_text(), "Lines: 4");
}

TEST_F(CodeEditorTest, LinesAreSpacedEvenlyAndALongLineScrollsSideways) {
  show("short\n" + std::string(400, 'x') + "\nlast");
  Gtk::TextView& field = editor->field();
  auto buffer = field.get_buffer();
  int y1 = 0, h1 = 0, y2 = 0, h2 = 0;
  field.get_line_yrange(buffer->get_iter_at_line(0), y1, h1);
  field.get_line_yrange(buffer->get_iter_at_line(1), y2, h2);
  const int lineBox =
      static_cast<int>(std::lround(CodeEditor::fontPixels * CodeEditor::lineHeight));
  EXPECT_EQ(h1, lineBox);
  EXPECT_EQ(y2 - y1, lineBox) << "each line takes 1.6 times the 14-pixel font";
  EXPECT_EQ(field.get_wrap_mode(), Gtk::WRAP_NONE);

  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(field.get_parent());
  ASSERT_NE(scroller, nullptr);
  auto horizontal = scroller->get_hadjustment();
  EXPECT_GT(horizontal->get_upper(), horizontal->get_page_size() + 100)
      << "the long line makes the field wider than its box";
  EXPECT_GE(field.get_allocated_height(), 12 * lineBox) << "at least twelve lines are shown";
  EXPECT_TRUE(gtk_source_view_get_show_line_numbers(GTK_SOURCE_VIEW(field.gobj())));
}

TEST_F(CodeEditorTest, HighlightsTheNamedLanguageInTheThemesScheme) {
  show("def f():\n    return 1\n", "dark");
  EXPECT_TRUE(editor->dark());
  EXPECT_EQ(schemeId(), "oblivion");
  EXPECT_EQ(languageId(), "");
  editor->setLanguageName("python");
  EXPECT_EQ(languageId(), "python3");
  EXPECT_EQ(editor->highlighting(), std::optional<std::string>("python3"));
  editor->setLanguageName("Python 2.7");
  EXPECT_EQ(languageId(), "") << "free text gets no highlighting";
  EXPECT_EQ(editor->highlighting(), std::nullopt);
  editor->setDark(false);
  EXPECT_EQ(schemeId(), "tango");
  EXPECT_EQ(edits, 0);

  // An editor not drawn yet starts highlighting after its first frame.
  CodeEditor later(WindowLanguage("en"), clipboard, "fn main() {}", {});
  later.setLanguageName("Rust");
  EXPECT_EQ(later.highlighting(), std::optional<std::string>("rust"));
  auto* buffer = GTK_SOURCE_BUFFER(gtk_text_view_get_buffer(later.field().gobj()));
  EXPECT_EQ(gtk_source_buffer_get_language(buffer), nullptr);
  Gtk::Window other;
  other.add(later);
  other.show_all();
  ASSERT_TRUE(
      testing::pumpUntil([&] { return gtk_source_buffer_get_language(buffer) != nullptr; }));
  EXPECT_STREQ(gtk_source_language_get_id(gtk_source_buffer_get_language(buffer)), "rust");
  other.remove();
}

TEST_F(CodeEditorTest, CopiesTheWholeCode) {
  show("int main() {\n  return 0;\n}");
  editor->copyButton().clicked();
  EXPECT_EQ(blockOn(clipboard.text()), std::optional<std::string>("int main() {\n  return 0;\n}"));
  EXPECT_EQ(app->messages().text(), "Code copied.");
}

TEST_F(CodeEditorTest, EveryControlIsNamedAndReachedByTab) {
  show("x = 1");
  EXPECT_EQ(editor->field().get_name(), "code-input");
  EXPECT_TRUE(testing::everyControlNamed(window));
  EXPECT_TRUE(testing::everyControlReachedByTab(window));
  EXPECT_TRUE(testing::findableByAccessibleId(window, {"code-input", "copy-code"}));
}

}  // namespace
}  // namespace pelmora
