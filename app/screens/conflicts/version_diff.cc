// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/conflicts/version_diff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/models/text_utils.h"

namespace pelmora {
namespace {

// The most work one comparison of two stretches may take, as (m + n) · min(m, n) for stretches
// of m and n elements: the comparison's cost grows with the length of the texts times the number
// of elements that differ, and min(m, n) bounds the latter. Past it the stretch differs as a
// whole, which keeps a worker's answer within a fraction of a second for any input.
constexpr std::size_t kMaxWork = 40'000'000;

// A line is compared word by word only when at least this share of its visible text survives in
// its counterpart; a rewritten line marked word by word is only noise.
constexpr double kMinSimilarity = 0.3;

using Symbols = std::vector<std::uint32_t>;

// Gives equal texts equal numbers, so that the comparison looks at numbers only.
class Interner {
 public:
  std::uint32_t operator()(std::string_view text) {
    const auto [at, added] = _ids.try_emplace(text, static_cast<std::uint32_t>(_ids.size()));
    return at->second;
  }

 private:
  std::unordered_map<std::string_view, std::uint32_t> _ids;
};

// Which elements of `a` and `b` the other sequence lacks, and the pairs (position in a, position
// in b) that took each other's place inside a run of changes, in order.
struct Alignment {
  std::vector<bool> aChanged;
  std::vector<bool> bChanged;
  std::vector<std::pair<std::size_t, std::size_t>> replaced;
};

Alignment align(const Symbols& a, const Symbols& b) {
  Alignment out;
  out.aChanged.assign(a.size(), false);
  out.bChanged.assign(b.size(), false);
  // The common beginning and end cost nothing to find and are most of any two versions of one
  // text; only the stretch between them goes to the comparison.
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::size_t m = a.size() - prefix - suffix;
  const std::size_t n = b.size() - prefix - suffix;
  if (m == 0 && n == 0) return out;
  const auto markAll = [&] {
    std::fill(out.aChanged.begin() + static_cast<std::ptrdiff_t>(prefix),
              out.aChanged.begin() + static_cast<std::ptrdiff_t>(prefix + m), true);
    std::fill(out.bChanged.begin() + static_cast<std::ptrdiff_t>(prefix),
              out.bChanged.begin() + static_cast<std::ptrdiff_t>(prefix + n), true);
  };
  if (m == 0 || n == 0 || (m + n) * std::min(m, n) > kMaxWork) {
    markAll();
    return out;
  }
  const Symbols middleA(a.begin() + static_cast<std::ptrdiff_t>(prefix),
                        a.begin() + static_cast<std::ptrdiff_t>(prefix + m));
  const Symbols middleB(b.begin() + static_cast<std::ptrdiff_t>(prefix),
                        b.begin() + static_cast<std::ptrdiff_t>(prefix + n));
  dtl::Diff<std::uint32_t, Symbols> diff(middleA, middleB);
  diff.compose();
  std::vector<std::size_t> deleted;
  std::vector<std::size_t> added;
  const auto closeRun = [&] {
    for (std::size_t k = 0; k < deleted.size() && k < added.size(); ++k) {
      out.replaced.emplace_back(deleted[k], added[k]);
    }
    deleted.clear();
    added.clear();
  };
  for (const auto& [symbol, info] : diff.getSes().getSequence()) {
    if (info.type == dtl::SES_DELETE) {
      const std::size_t at = prefix + static_cast<std::size_t>(info.beforeIdx - 1);
      out.aChanged[at] = true;
      deleted.push_back(at);
    } else if (info.type == dtl::SES_ADD) {
      const std::size_t at = prefix + static_cast<std::size_t>(info.afterIdx - 1);
      out.bChanged[at] = true;
      added.push_back(at);
    } else {
      closeRun();
    }
  }
  closeRun();
  return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// --- words ---------------------------------------------------------------------------------

enum class CharKind { Space, Word, Single };

// Decodes the character at `at`; an invalid byte counts as one character of its own.
char32_t decodeAt(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t count = lead < 0x80           ? 1
                      : (lead >> 5) == 0x6  ? 2
                      : (lead >> 4) == 0xE  ? 3
                      : (lead >> 3) == 0x1E ? 4
                                            : 0;
  if (count == 0 || at + count > text.size()) {
    length = 1;
    return 0xFFFD;
  }
  char32_t c = count == 1 ? lead : lead & (0x7F >> count);
  for (std::size_t i = 1; i < count; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  length = count;
  return c;
}

CharKind kindOf(char32_t c) {
  if (isUnicodeSpace(c)) return CharKind::Space;
  if (c < 0x80) {
    const bool word =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return word ? CharKind::Word : CharKind::Single;
  }
  // Scripts written without spaces between words (Chinese, Japanese) are compared character by
  // character; every other letter belongs to the word around it.
  const bool ideographic = (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
                           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
  if (ideographic) return CharKind::Single;
  // General punctuation and symbols, arrows, box drawing, shapes, dingbats and the like.
  if ((c >= 0x2000 && c <= 0x2BFF) || c == 0xFFFD || (c >= 0x1F000 && c <= 0x1FAFF)) {
    return CharKind::Single;
  }
  return CharKind::Word;
}

struct Token {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool space = false;
};

// Runs of word characters, runs of white space, and every other character alone.
std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t length = 0;
    const CharKind kind = kindOf(decodeAt(line, at, length));
    Token token{at, at + length, kind == CharKind::Space};
    if (kind != CharKind::Single) {
      while (token.end < line.size()) {
        std::size_t next = 0;
        if (kindOf(decodeAt(line, token.end, next)) != kind) break;
        token.end += next;
      }
    }
    tokens.push_back(token);
    at = token.end;
  }
  return tokens;
}

// The changed visible tokens as ranges; changed tokens separated by white space only become one
// range, so that a changed phrase is one mark.
std::vector<ByteRange> changedRanges(std::string_view line, const std::vector<Token>& tokens,
                                     const std::vector<bool>& changed) {
  std::vector<ByteRange> ranges;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!changed[i] || tokens[i].space) continue;
    if (!ranges.empty()) {
      const std::string_view gap =
          line.substr(ranges.back().end, tokens[i].begin - ranges.back().end);
      if (trimSpace(gap).empty()) {
        ranges.back().end = tokens[i].end;
        continue;
      }
    }
    ranges.push_back({tokens[i].begin, tokens[i].end});
  }
  return ranges;
}

std::size_t visibleBytes(const std::vector<Token>& tokens) {
  std::size_t bytes = 0;
  for (const Token& token : tokens) {
    if (!token.space) bytes += token.end - token.begin;
  }
  return bytes;
}

// The changed words of two lines that took each other's place; none for either when the lines
// share too little to be worth comparing word by word.
std::pair<std::vector<ByteRange>, std::vector<ByteRange>> compareWords(std::string_view a,
                                                                       std::string_view b) {
  const std::vector<Token> tokensA = tokenize(a);
  const std::vector<Token> tokensB = tokenize(b);
  Interner intern;
  Symbols symbolsA;
  Symbols symbolsB;
  symbolsA.reserve(tokensA.size());
  symbolsB.reserve(tokensB.size());
  for (const Token& token : tokensA)
    symbolsA.push_back(intern(a.substr(token.begin, token.end - token.begin)));
  for (const Token& token : tokensB)
    symbolsB.push_back(intern(b.substr(token.begin, token.end - token.begin)));
  const Alignment alignment = align(symbolsA, symbolsB);
  std::size_t common = 0;
  for (std::size_t i = 0; i < tokensA.size(); ++i) {
    if (!alignment.aChanged[i] && !tokensA[i].space) common += tokensA[i].end - tokensA[i].begin;
  }
  const std::size_t longer = std::max(visibleBytes(tokensA), visibleBytes(tokensB));
  if (longer == 0 || static_cast<double>(common) < kMinSimilarity * static_cast<double>(longer)) {
    return {};
  }
  return {changedRanges(a, tokensA, alignment.aChanged),
          changedRanges(b, tokensB, alignment.bChanged)};
}

// --- lines ---------------------------------------------------------------------------------

std::pair<TextMarks, TextMarks> compareLines(const std::vector<std::string_view>& a,
                                             const std::vector<std::string_view>& b) {
  Interner intern;
  Symbols symbolsA;
  Symbols symbolsB;
  symbolsA.reserve(a.size());
  symbolsB.reserve(b.size());
  for (std::string_view line : a) symbolsA.push_back(intern(line));
  for (std::string_view line : b) symbolsB.push_back(intern(line));
  const Alignment alignment = align(symbolsA, symbolsB);
  std::unordered_map<std::size_t, std::vector<ByteRange>> wordsA;
  std::unordered_map<std::size_t, std::vector<ByteRange>> wordsB;
  for (const auto& [lineA, lineB] : alignment.replaced) {
    auto [changedA, changedB] = compareWords(a[lineA], b[lineB]);
    if (!changedA.empty()) wordsA[lineA] = std::move(changedA);
    if (!changedB.empty()) wordsB[lineB] = std::move(changedB);
  }
  const auto collect = [](const std::vector<bool>& changed,
                          std::unordered_map<std::size_t, std::vector<ByteRange>>& words) {
    TextMarks marks;
    for (std::size_t line = 0; line < changed.size(); ++line) {
      if (!changed[line]) continue;
      ChangedLine mark{line, {}};
      if (auto found = words.find(line); found != words.end())
        mark.words = std::move(found->second);
      marks.push_back(std::move(mark));
    }
    return marks;
  };
  return {collect(alignment.aChanged, wordsA), collect(alignment.bChanged, wordsB)};
}

std::vector<ByteRange> unite(std::vector<ByteRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& x, const ByteRange& y) { return x.begin < y.begin; });
  std::vector<ByteRange> united;
  for (const ByteRange& range : ranges) {
    if (!united.empty() && range.begin <= united.back().end) {
      united.back().end = std::max(united.back().end, range.end);
    } else {
      united.push_back(range);
    }
  }
  return united;
}

// Adds the marks of `more` to `marks`; both are in line order.
void addMarks(TextMarks& marks, TextMarks more) {
  if (more.empty()) return;
  if (marks.empty()) {
    marks = std::move(more);
    return;
  }
  TextMarks merged;
  merged.reserve(marks.size() + more.size());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < marks.size() || j < more.size()) {
    if (j == more.size() || (i < marks.size() && marks[i].line < more[j].line)) {
      merged.push_back(std::move(marks[i++]));
    } else if (i == marks.size() || more[j].line < marks[i].line) {
      merged.push_back(std::move(more[j++]));
    } else {
      ChangedLine line = std::move(marks[i++]);
      line.words.insert(line.words.end(), more[j].words.begin(), more[j].words.end());
      line.words = unite(std::move(line.words));
      ++j;
      merged.push_back(std::move(line));
    }
  }
  marks = std::move(merged);
}

void compareTextsInto(std::string_view a, std::string_view b, TextMarks& marksA,
                      TextMarks& marksB) {
  if (a == b) return;
  auto [changedA, changedB] = compareTexts(a, b);
  addMarks(marksA, std::move(changedA));
  addMarks(marksB, std::move(changedB));
}

void compareListsInto(const std::vector<std::string>& a, const std::vector<std::string>& b,
                      TextMarks& marksA, TextMarks& marksB) {
  if (a == b) return;
  const std::vector<std::string_view> linesA(a.begin(), a.end());
  const std::vector<std::string_view> linesB(b.begin(), b.end());
  auto [changedA, changedB] = compareLines(linesA, linesB);
  addMarks(marksA, std::move(changedA));
  addMarks(marksB, std::move(changedB));
}

// Marks each element of `a` that `b` lacks (and the reverse), by its position.
template <class T, class KeyOf>
void compareSetsInto(const std::vector<T>& a, const std::vector<T>& b, KeyOf keyOf,
                     std::vector<bool>& marksA, std::vector<bool>& marksB) {
  std::unordered_set<std::string> keysA;
  std::unordered_set<std::string> keysB;
  for (const T& element : a) keysA.insert(keyOf(element));
  for (const T& element : b) keysB.insert(keyOf(element));
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!keysB.contains(keyOf(a[i]))) marksA[i] = true;
  }
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (!keysA.contains(keyOf(b[i]))) marksB[i] = true;
  }
}

std::vector<std::size_t> positions(const std::vector<bool>& marked) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (marked[i]) out.push_back(i);
  }
  return out;
}

std::string attachmentKey(const ConflictVersion::Attachment& attachment) {
  return attachment.hash + '\n' + attachment.name;
}

}  // namespace

std::pair<TextMarks, TextMarks> compareTexts(std::string_view a, std::string_view b) {
  if (a == b) return {};
  return compareLines(splitLines(a), splitLines(b));
}

std::vector<VersionMarks> compareVersions(const std::vector<ConflictVersion>& versions) {
  std::vector<VersionMarks> marks(versions.size());
  std::vector<std::vector<bool>> tags(versions.size());
  std::vector<std::vector<bool>> attachments(versions.size());
  for (std::size_t i = 0; i < versions.size(); ++i) {
    tags[i].assign(versions[i].tags.size(), false);
    attachments[i].assign(versions[i].attachments.size(), false);
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const ConflictVersion& a = versions[i];
    if (a.deleted) continue;
    for (std::size_t j = i + 1; j < versions.size(); ++j) {
      const ConflictVersion& b = versions[j];
      if (b.deleted || b.settings != a.settings) continue;
      VersionMarks& marksA = marks[i];
      VersionMarks& marksB = marks[j];
      const auto differ = [&](bool& fieldA, bool& fieldB, bool different) {
        if (!different) return;
        fieldA = true;
        fieldB = true;
      };
      differ(marksA.modified, marksB.modified, a.modified != b.modified);
      if (a.settings) {
        compareTextsInto(a.settingsJson, b.settingsJson, marksA.settings, marksB.settings);
        continue;
      }
      compareTextsInto(a.title, b.title, marksA.title, marksB.title);
      compareTextsInto(a.preview, b.preview, marksA.preview, marksB.preview);
      compareListsInto(a.ingredients, b.ingredients, marksA.ingredients, marksB.ingredients);
      compareSetsInto(
          a.tags, b.tags, [](const std::string& tag) { return tag; }, tags[i], tags[j]);
      compareSetsInto(a.attachments, b.attachments, attachmentKey, attachments[i], attachments[j]);
      differ(marksA.section, marksB.section, a.section != b.section);
      differ(marksA.done, marksB.done, a.done != b.done);
      differ(marksA.store, marksB.store, a.store != b.store);
      differ(marksA.subject, marksB.subject, a.subject != b.subject);
      differ(marksA.favorite, marksB.favorite, a.favorite != b.favorite);
      differ(marksA.yield, marksB.yield, a.yield != b.yield);
      differ(marksA.dueDate, marksB.dueDate, a.dueDate != b.dueDate);
      differ(marksA.codeLanguage, marksB.codeLanguage, a.codeLanguage != b.codeLanguage);
      differ(marksA.flag, marksB.flag, a.flag != b.flag);
    }
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    marks[i].tags = positions(tags[i]);
    marks[i].attachments = positions(attachments[i]);
  }
  return marks;
}

std::size_t comparisonSize(const std::vector<ConflictVersion>& versions) {
  std::size_t bytes = 0;
  for (const ConflictVersion& version : versions) {
    bytes += version.title.size() + version.preview.size() + version.settingsJson.size();
    for (const std::string& ingredient : version.ingredients) bytes += ingredient.size();
  }
  return bytes;
}

}  // namespace pelmora
