// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the application's sources and checks that every style class a control is given has a
// rule in the window theme (light and dark) or in the palette-free widget styles, so that a
// class added in code does not silently style nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/config/pelmora_theme.h"
#include "app/widgets/widget_styles.h"

namespace pelmora {
namespace {

struct ClassUse {
  std::string where;
  std::string name;
};

// The source with line comments blanked, string literals left as they are.
std::string withoutLineComments(const std::string& source) {
  std::string out = source;
  bool quoted = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (quoted) {
      if (out[i] == '\\') {
        ++i;
      } else if (out[i] == '"' || out[i] == '\n') {
        quoted = false;
      }
    } else if (out[i] == '"') {
      quoted = true;
    } else if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '/') {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    }
  }
  return out;
}

// Every string literal inside the calls add_class(…) and setStyleClass(…) of `source`.
std::vector<std::string> classLiterals(const std::string& source) {
  const std::string text = withoutLineComments(source);
  std::vector<std::string> names;
  for (const std::string call : {"add_class(", "setStyleClass("}) {
    for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
      int depth = 0;
      for (std::size_t i = at + call.size(); i < text.size() && depth >= 0; ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        if (text[i] != '"') continue;
        const std::size_t end = text.find('"', i + 1);
        names.push_back(text.substr(i + 1, end - i - 1));
        i = end;
      }
    }
  }
  return names;
}

// Whether `css` has a selector naming the class `name`.
bool hasRuleFor(const std::string& css, const std::string& name) {
  const std::string selector = "." + name;
  for (std::size_t at = css.find(selector); at != std::string::npos;
       at = css.find(selector, at + 1)) {
    const char next = at + selector.size() < css.size() ? css[at + selector.size()] : ' ';
    if (!std::isalnum(static_cast<unsigned char>(next)) && next != '-' && next != '_') return true;
  }
  return false;
}

TEST(StyleRulesTest, FindsTheClassesOfBothCallForms) {
  const std::string source = R"cc(
    button.get_style_context()->add_class("chip");
    style->add_class(destructive ? "destructive-action" : "suggested-action");
    setStyleClass(*_rows[i], "filled", chosen);
    style->add_class(context->styleClass());
    // add_class("in-a-comment")
  )cc";
  EXPECT_EQ(classLiterals(source),
            (std::vector<std::string>{"chip", "destructive-action", "suggested-action", "filled"}));
}

TEST(StyleRulesTest, EveryClassInTheApplicationHasItsRule) {
  const std::string scope = ".pelmora-window-1";
  const std::string light = PelmoraTheme::create(Brightness::Light, {}).css(scope);
  const std::string dark = PelmoraTheme::create(Brightness::Dark, {}).css(scope);
  const std::string widgets(WidgetStyles::css());
  // Marks of a window root (and of its dialogs) that nothing styles: the theme is scoped by the
  // window's own class and built anew for a dark window.
  const std::set<std::string> markers = {"pelmora-app", "dark"};
  const std::filesystem::path root = PELMORA_SOURCE_DIR;
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "app")) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cc")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream source;
    source << in.rdbuf();
    const std::string file = std::filesystem::relative(entry.path(), root).string();
    for (const std::string& name : classLiterals(source.str())) {
      if (markers.contains(name)) continue;
      ++checked;
      const bool themed = hasRuleFor(light, name) && hasRuleFor(dark, name);
      EXPECT_TRUE(themed || hasRuleFor(widgets, name))
          << file << ": the style class \"" << name << "\" has no rule";
    }
  }
  // The home screen alone adds more than ten; finding fewer would mean the scan is broken.
  EXPECT_GE(checked, 10u);
}

}  // namespace
}  // namespace pelmora
