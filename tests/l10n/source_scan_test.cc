// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the application's sources and checks that every text handed to the translation as a
// string literal is a key of the catalogues, so that a typo or an edited English text does not
// silently show untranslated. The English message of every failure is such a text too: a
// window translates a stored failure text when it shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/l10n/translation_table.h"

namespace pelmora {
namespace {

struct KeyUse {
  int line = 0;
  std::string key;
  // The English plural, for a text with a count.
  std::optional<std::string> plural;
};

// The source with comments replaced by spaces (line breaks kept), string and character
// literals left as they are.
std::string withoutComments(std::string_view source) {
  std::string out(source);
  std::size_t i = 0;
  while (i < out.size()) {
    const char c = out[i];
    if (c == '"' || c == '\'') {
      for (++i; i < out.size() && out[i] != c && out[i] != '\n'; ++i) {
        if (out[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
      const std::size_t end = out.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
      for (; i < stop; ++i) {
        if (out[i] != '\n') out[i] = ' ';
      }
    } else {
      ++i;
    }
  }
  return out;
}

bool isIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

void skipSpace(std::string_view text, std::size_t& i) {
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
}

// Reads one or more adjacent string literals at `i`; none when the argument is something else.
std::optional<std::string> readLiterals(std::string_view text, std::size_t& i) {
  std::string value;
  bool any = false;
  while (true) {
    skipSpace(text, i);
    if (i >= text.size() || text[i] != '"') break;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] != '\\') {
        value.push_back(text[i]);
        continue;
      }
      const char e = text[++i];
      value.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
    }
    ++i;
    any = true;
  }
  skipSpace(text, i);
  // A literal followed by more of an expression ("a" + b) is not a key written out.
  if (!any || i >= text.size() || (text[i] != ',' && text[i] != ')')) return std::nullopt;
  return value;
}

// Moves `i` past the first argument of a call whose "(" was just passed; false when the call
// has no second argument.
bool skipFirstArgument(std::string_view text, std::size_t& i) {
  int depth = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) return false;
      --depth;
    } else if (c == ',' && depth == 0) {
      ++i;
      return true;
    }
  }
  return false;
}

// Every literal key in the calls that name a text: tr("…"), textKey("…"), the second argument
// of PelmoraStrings::t(…, "…") and appText(…, "…"), the singular and plural of trn("…", "…", n)
// and PelmoraStrings::tn(…, "…", "…", n), and the message of a failure raised with
// Failure::format(…) and its kin or with a fail(…) helper.
std::vector<KeyUse> findKeyUses(std::string_view source) {
  const std::string text = withoutComments(source);
  struct Pattern {
    std::string_view name;
    bool keyIsSecond;
    bool plural;
  };
  const Pattern patterns[] = {
      {"tr", false, false},
      {"textKey", false, false},
      {"PelmoraStrings::t", true, false},
      {"appText", true, false},
      {"trn", false, true},
      {"PelmoraStrings::tn", true, true},
      {"Failure::format", false, false},
      {"Failure::state", false, false},
      {"Failure::fileSystem", false, false},
      {"Failure::timeout", false, false},
      {"Failure::crypto", false, false},
      {"fail", false, false},
  };
  std::vector<KeyUse> uses;
  for (const Pattern& pattern : patterns) {
    for (std::size_t at = text.find(pattern.name); at != std::string::npos;
         at = text.find(pattern.name, at + 1)) {
      if (at > 0 && (isIdentifierChar(text[at - 1]) || text[at - 1] == ':')) continue;
      std::size_t i = at + pattern.name.size();
      skipSpace(text, i);
      if (i >= text.size() || text[i] != '(') continue;
      ++i;
      if (pattern.keyIsSecond && !skipFirstArgument(text, i)) continue;
      std::optional<std::string> key = readLiterals(text, i);
      if (!key) continue;
      KeyUse use{1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')),
                 std::move(*key), std::nullopt};
      if (pattern.plural) {
        if (text[i] != ',') continue;
        ++i;
        use.plural = readLiterals(text, i);
        if (!use.plural) continue;
      }
      uses.push_back(std::move(use));
    }
  }
  return uses;
}

std::vector<std::string> keysOf(const std::vector<KeyUse>& uses) {
  std::vector<std::string> keys;
  for (const KeyUse& use : uses) keys.push_back(use.plural ? use.key + "|" + *use.plural : use.key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(SourceScanTest, FindsTheKeysOfEveryCallPattern) {
  const std::string source = R"cc(
    label.set_text(tr("Save"));
    auto a = PelmoraStrings::t(language, "Lines: {count}", {{"count", "1"}});
    auto b = PelmoraStrings::t(context.language(),
                               "A good place for\n"
                               "your next thought.");
    constexpr auto c = textKey("Tasks");
    auto d = appText(Locale::parse(name), "Quit");
    auto e = PelmoraStrings::t(language, variableKey);     // not a literal: not checked
    auto f = PelmoraStrings::t(language, "Pre" + suffix);  // built from pieces: not checked
    auto g = attr("Ignored");
    // tr("In a comment")
    /* textKey("In a block comment") */
    auto h = "tr(\"Inside a string\")";
    auto i = language.trn("{count} line", "{count} lines", n);
    auto j = PelmoraStrings::tn(code, "{count} ingredient", "{count} ingredients", n);
    auto k = language.trn(singular, "{count} lines", n);  // not a literal: not checked
    throw Failure::format("Invalid JSON");
    throw Failure::fileSystem("Cannot read file", path.string(), errno);
    fail("Invalid note");
    fail("Invalid " + name);  // built from pieces: not checked
  )cc";
  const std::vector<std::string> expected = {"A good place for\nyour next thought.",
                                             "Cannot read file",
                                             "Invalid JSON",
                                             "Invalid note",
                                             "Lines: {count}",
                                             "Quit",
                                             "Save",
                                             "Tasks",
                                             "{count} ingredient|{count} ingredients",
                                             "{count} line|{count} lines"};
  EXPECT_EQ(keysOf(findKeyUses(source)), expected);
}

TEST(SourceScanTest, EveryLiteralKeyInTheApplicationIsInTheCatalogues) {
  const auto keys = translationKeys();
  const auto plurals = pluralKeys();
  const std::filesystem::path root = PELMORA_SOURCE_DIR;
  std::size_t checked = 0;
  for (const char* folder : {"app", "cli"}) {
    if (!std::filesystem::exists(root / folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cc")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream source;
      source << in.rdbuf();
      for (const KeyUse& use : findKeyUses(source.str())) {
        ++checked;
        const std::string where =
            std::filesystem::relative(entry.path(), root).string() + ":" + std::to_string(use.line);
        const bool plain = std::binary_search(keys.begin(), keys.end(), use.key);
        const auto plural = std::find_if(plurals.begin(), plurals.end(), [&](const PluralKey& key) {
          return key.singular == use.key;
        });
        if (!use.plural) {
          EXPECT_TRUE(plain) << where << ": \"" << use.key << "\" is not a key of po/pelmora.pot"
                             << (plural != plurals.end() ? " (it has a plural: use trn)" : "");
        } else if (plural == plurals.end()) {
          ADD_FAILURE() << where << ": \"" << use.key
                        << "\" is not a key with a plural in po/pelmora.pot";
        } else {
          EXPECT_EQ(plural->plural, *use.plural)
              << where << ": the plural of \"" << use.key << "\" differs from po/pelmora.pot";
        }
      }
    }
  }
  // The section table of the translation layer alone names eleven keys; finding none would
  // mean the scan itself is broken.
  EXPECT_GE(checked, 11u);
}

}  // namespace
}  // namespace pelmora
