// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/recipe_text.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>

#include "app/models/text_utils.h"
#include "toolkit/failure.h"
#include "toolkit/timeout.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

enum class Kind { None, Ingredients, Preparation };

constexpr std::array<std::string_view, 12> ingredientWords = {
    "ingredients", "ingredient",   "zutaten",   "ingredienser", "ingredientes", "ingrédients",
    "ingredienti", "ingrediënten", "składniki", "材料",         "食材",         "재료"};

constexpr std::array<std::string_view, 34> preparationWords = {"preparation",
                                                               "instructions",
                                                               "directions",
                                                               "method",
                                                               "steps",
                                                               "zubereitung",
                                                               "anleitung",
                                                               "tilberedning",
                                                               "fremgangsmåde",
                                                               "sådan gør du",
                                                               "preparación",
                                                               "elaboración",
                                                               "préparation",
                                                               "preparazione",
                                                               "procedimento",
                                                               "bereiding",
                                                               "bereidingswijze",
                                                               "przygotowanie",
                                                               "sposób przygotowania",
                                                               "modo de preparo",
                                                               "preparo",
                                                               "tillagning",
                                                               "gör så här",
                                                               "slik gjør du",
                                                               "作り方",
                                                               "調理方法",
                                                               "做法",
                                                               "步骤",
                                                               "步驟",
                                                               "制作方法",
                                                               "製作方法",
                                                               "조리법",
                                                               "만드는 법",
                                                               "조리 방법"};

// Longer alternatives first would not matter: every word is tried and any match counts, which is
// what backtracking over the alternation of the pattern amounts to.
constexpr std::array<std::string_view, 17> servingsWords = {
    "servings",  "serving", "portions", "portion", "portionen", "portioner",
    "porsjoner", "porties", "porcje",   "porções", "raciones",  "porzioni",
    "für",       "for",     "para",     "pour",    "per"};

bool isAsciiWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Everything in the pattern after the word: ".*\d" where "." stops at line terminators.
bool digitBeforeLineEnd(std::string_view rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c >= '0' && c <= '9') return true;
    if (c == '\n' || c == '\r') return false;
    // U+2028 and U+2029 end a line for the pattern as well.
    if (rest.substr(i, 3) == "\xE2\x80\xA8" || rest.substr(i, 3) == "\xE2\x80\xA9") return false;
  }
  return false;
}

// Case folding of the pattern: letters of ASCII and Latin-1 only, so that a character outside
// them never folds onto one of the words' letters.
std::string foldForPattern(std::string_view line) {
  std::string folded;
  folded.reserve(line.size());
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char(p);
    const char* next = g_utf8_next_char(p);
    gunichar lower = c;
    if (c >= 'A' && c <= 'Z') lower = c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) lower = c + 32;
    char buffer[6];
    folded.append(buffer, g_unichar_to_utf8(lower, buffer));
    p = next;
  }
  return folded;
}

std::size_t codePoints(std::string_view text) {
  return static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

bool startsWithAsciiDigit(std::string_view line) {
  return !line.empty() && line[0] >= '0' && line[0] <= '9';
}

std::optional<Kind> headingKind(std::string_view word) {
  const std::string lowered = lowerCase(trimSpace(word));
  if (std::find(ingredientWords.begin(), ingredientWords.end(), lowered) != ingredientWords.end())
    return Kind::Ingredients;
  if (std::find(preparationWords.begin(), preparationWords.end(), lowered) !=
      preparationWords.end())
    return Kind::Preparation;
  return std::nullopt;
}

std::vector<std::string_view> nonBlankLines(std::string_view text, std::string& storage) {
  storage.clear();
  storage.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      storage += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      storage += text[i];
    }
  }
  std::vector<std::string_view> lines;
  std::string_view rest = storage;
  while (true) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = trimSpace(rest.substr(0, lf));
    if (!line.empty()) lines.push_back(line);
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return lines;
}

std::string joinLines(const std::vector<std::string_view>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

bool isRefusedControl(unsigned char c) {
  return (c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF), one leading
// byte-order mark dropped, then the control-character refusal. GLib's validator refuses NUL
// bytes outright, so the text is validated piecewise between them and NUL is left to the
// plain-text check, which names the actual fault.
std::string decodeTextBytes(std::string bytes) {
  std::string_view rest = bytes;
  while (true) {
    const std::size_t nul = rest.find('\0');
    const std::string_view piece = rest.substr(0, nul);
    if (!g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr))
      throw Failure::format("Invalid UTF-8");
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  if (std::any_of(bytes.begin(), bytes.end(),
                  [](char c) { return isRefusedControl(static_cast<unsigned char>(c)); }))
    throw Failure::format("Recipe source is not plain text");
  return bytes;
}

bool hasTxtExtension(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string tail = lowerCase(path.substr(path.size() - 4));
  return tail == ".txt";
}

struct FdCloser {
  void operator()(const int* fd) const noexcept {
    ::close(*fd);
    delete fd;
  }
};

std::string readTextFileBlocking(const std::string& path) {
  if (!hasTxtExtension(path)) throw Failure::format("Unsupported recipe text file");
  // O_NONBLOCK: a FIFO in place of the file must not hold the worker forever.
  const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (raw < 0) throw Failure::fileSystem("Cannot read file", path, errno);
  const std::unique_ptr<const int, FdCloser> fd(new int(raw));
  struct stat info {};
  if (::fstat(raw, &info) != 0) throw Failure::fileSystem("Cannot read file", path, errno);
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > RecipeText::maxFileBytes)
    throw Failure::format("Unsupported recipe text file");
  // One byte more than allowed tells a file that grew after fstat from one at the limit.
  std::string bytes(RecipeText::maxFileBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::read(raw, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n < 0) throw Failure::fileSystem("Cannot read file", path, errno);
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > RecipeText::maxFileBytes) throw Failure::format("Recipe text exceeds limit");
  if (filled != static_cast<std::size_t>(info.st_size)) throw Failure::format("Incomplete text");
  bytes.resize(filled);
  return decodeTextBytes(std::move(bytes));
}

}  // namespace

bool RecipeText::isServingsLine(std::string_view line) {
  const std::string folded = foldForPattern(line);
  const std::string_view text = folded;
  for (std::string_view word : servingsWords) {
    if (!text.starts_with(word)) continue;
    const std::string_view rest = text.substr(word.size());
    if (!rest.empty() && isAsciiWordByte(rest[0])) continue;
    if (digitBeforeLineEnd(rest)) return true;
  }
  return false;
}

RecipeText RecipeText::parse(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    throw Failure::format("Invalid UTF-8");
  if (codePoints(text) > maxCharacters) throw Failure::format("Recognized text exceeds limit");
  std::string storage;
  const std::vector<std::string_view> lines = nonBlankLines(text, storage);
  if (lines.empty() || lines.size() > maxLines) throw Failure::format("No readable recipe text");

  std::vector<std::string_view> intro, ingredients, preparation;
  bool sawHeading = false;
  Kind current = Kind::None;
  auto linesOf = [&](Kind kind) -> std::vector<std::string_view>& {
    if (kind == Kind::Ingredients) return ingredients;
    if (kind == Kind::Preparation) return preparation;
    return intro;
  };
  for (std::string_view line : lines) {
    const std::size_t colon = line.find(':');
    const std::size_t wideColon = line.find("\xEF\xBC\x9A");  // U+FF1A FULLWIDTH COLON
    const std::size_t cut = std::min(colon, wideColon);
    if (const auto kind = headingKind(line.substr(0, cut))) {
      sawHeading = true;
      current = *kind;
      if (cut != std::string_view::npos) {
        const std::size_t after = cut + (cut == colon ? 1 : 3);
        const std::string_view rest = trimSpace(line.substr(after));
        if (!rest.empty()) linesOf(current).push_back(rest);
      }
      continue;
    }
    linesOf(current).push_back(line);
  }

  RecipeText recipe;
  recipe.source = std::string(text);
  if (!sawHeading) {
    recipe.preparation = joinLines(lines);
    return recipe;
  }
  if (!intro.empty()) {
    const std::string_view first = intro.front();
    if (codePoints(first) <= maxTitleCharacters && !startsWithAsciiDigit(first) &&
        !isServingsLine(first)) {
      recipe.title = std::string(first);
      intro.erase(intro.begin());
    }
  }
  const auto servings = std::find_if(intro.begin(), intro.end(), isServingsLine);
  if (servings != intro.end()) {
    recipe.servings = std::string(*servings);
    intro.erase(servings);
  }
  intro.insert(intro.end(), preparation.begin(), preparation.end());
  recipe.preparation = joinLines(intro);
  recipe.ingredients.assign(ingredients.begin(), ingredients.end());
  return recipe;
}

Task<std::string> RecipeText::readFile(std::string path, Clock& clock) {
  return withTimeout(runInWorker([path = std::move(path)] { return readTextFileBlocking(path); },
                                 "pelmora-recipe-read"),
                     clock, std::chrono::duration_cast<std::chrono::milliseconds>(readLimit),
                     "Reading the text file took too long");
}

}  // namespace pelmora
