// SPDX-License-Identifier: GPL-3.0-or-later
// The rules the editor's parts follow that need no window: which highlighting a language text
// chooses, how attachment sizes read, which names attachments and
// exports are saved under.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/screens/editor/attachment_panel.h"
#include "app/screens/editor/code_editor.h"
#include "app/screens/editor/pdf_export_button.h"

namespace pelmora {
namespace {

TEST(CodeHighlightingTest, EveryOfferedLanguageHasItsHighlightingAndFreeTextNone) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> id;
  };
  const Case cases[] = {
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
      // Case and surrounding blanks do not matter; anything else is free text.
      {"python", "python3"},
      {"  c++ ", "cpp"},
      {"JAVASCRIPT", "js"},
      {"c#", "c-sharp"},
      {"", std::nullopt},
      {"Python 3", std::nullopt},
      {"Java Script", std::nullopt},
      {"Pascal", std::nullopt},
      {"cpp", std::nullopt},
      {"C+", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeEditor::highlightingFor(c.text), c.id) << '"' << c.text << '"';
  }
}

TEST(AttachmentPanelRulesTest, SizesRoundUpToWholeKilobytes) {
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "0 KB"},    {1, "1 KB"},    {1023, "1 KB"},       {1024, "1 KB"},
      {1025, "2 KB"}, {2048, "2 KB"}, {8388608, "8192 KB"}, {-5, "0 KB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(attachmentSizeText(bytes), text) << bytes;
}

TEST(AttachmentPanelRulesTest, SavedNamesCannotLeaveTheChosenFolder) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"a/b.txt", "a_b.txt"},
      {"a\\b.txt", "a_b.txt"},
      {"line\nbreak.txt", "line_break.txt"},
      {std::string_view("nul\0.txt", 8), "nul_.txt"},
      {"\x1f\x7f.txt", "_\x7f.txt"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"Fotos für Oma.jpg", "Fotos für Oma.jpg"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(attachmentSaveName(name), expected) << name;
}

TEST(PdfFileNameTest, ReplacesTrimsAndCutsByUtf16Units) {
  const std::string a99(99, 'a');
  const std::pair<std::string, std::string> cases[] = {
      {"Trip: day 1", "Trip_ day 1.pdf"},
      {"a\\b/c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i.pdf"},
      {"tab\tand\nline", "tab_and_line.pdf"},
      {"  spaced  ", "spaced.pdf"},
      {" \u3000 ", "pelmora.pdf"},
      {"", "pelmora.pdf"},
      {std::string(150, 'x'), std::string(100, 'x') + ".pdf"},
      // An emoji is two UTF-16 units: it does not fit after 99 others and is not split.
      {a99 + "\U0001F600" + "b", a99 + ".pdf"},
      {std::string(98, 'a') + "\U0001F600" + "b", std::string(98, 'a') + "\U0001F600.pdf"},
      {std::string(100, 'a') + "\u00e9", std::string(100, 'a') + ".pdf"},
      {"Über Straße", "Über Straße.pdf"},
  };
  for (const auto& [title, expected] : cases) EXPECT_EQ(pdfFileName(title), expected) << title;
}

}  // namespace
}  // namespace pelmora
