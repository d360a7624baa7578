// SPDX-License-Identifier: GPL-3.0-or-later
// The rules the editor's parts follow that need no window: which highlighting a language text
// chooses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace
}  // namespace pelmora
