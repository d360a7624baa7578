// SPDX-License-Identifier: GPL-3.0-or-later
// The rules the editor's parts follow that need no window: which highlighting a language text
// chooses, how attachment sizes read, which names attachments are saved under.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/screens/editor/attachment_panel.h"
#include "app/screens/editor/code_editor.h"

namespace pelmora {
namespace {

TEST(CodeHighlightingTest, EveryOfferedLanguageHasItsHighlightingAndFreeTextNone) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> id;
  };
  const Case cases[] = {
      {"Bash", "sh"},          {"C", "c"},
      {"C#", "c-sharp"},       {"C++", "cpp"},
      {"CSS", "css"},          {"Dart", "dart"},
      {"Go", "go"},            {"HTML", "html"},
      {"Java", "java"},        {"JavaScript", "js"},
      {"JSON", "json"},        {"Kotlin", "kotlin"},
      {"Markdown", "markdown"}, {"PHP", "php"},
      {"PowerShell", "powershell"}, {"Python", "python3"},
      {"Rust", "rust"},        {"SQL", "sql"},
      {"Swift", "swift"},      {"TypeScript", "typescript"},
      {"XML", "xml"},          {"YAML", "yaml"},
      // Case and surrounding blanks do not matter; anything else is free text.
      {"python", "python3"},   {"  c++ ", "cpp"},
      {"JAVASCRIPT", "js"},    {"c#", "c-sharp"},
      {"", std::nullopt},      {"Python 3", std::nullopt},
      {"Java Script", std::nullopt}, {"Pascal", std::nullopt},
      {"cpp", std::nullopt},   {"C+", std::nullopt},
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

}  // namespace
}  // namespace pelmora
