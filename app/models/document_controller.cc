// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/document_controller.h"

#include <algorithm>
#include <optional>

#include "app/models/document.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

constexpr std::size_t kUndoLimit = 500;

bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}
bool isPrivateUse(char16_t c) {
  return c >= kFirstImageToken && c <= kLastImageToken;
}

const std::string* textOf(const Value& block) {
  const Value* type = block.get("type");
  const std::string* typeText = type ? type->ifString() : nullptr;
  if (!typeText || *typeText != "text") return nullptr;
  const Value* text = block.get("text");
  return text ? text->ifString() : nullptr;
}

ValueMap withoutText(const ValueMap& block) {
  ValueMap style;
  for (const auto& [key, value] : block) {
    if (key != "text") style.set(key, value);
  }
  return style;
}

Value textBlock(const ValueMap& style, std::u16string_view text) {
  ValueMap block = style;
  block.set("text", toUtf8(text));
  return Value(std::move(block));
}

// The byte offset in `utf8` that is `units` UTF-16 code units from its start; none when that
// falls inside a character (half of a surrogate pair) or the bytes before it are malformed
// (toUtf16 turns those into U+FFFD).
std::optional<std::size_t> utf8Offset(std::string_view utf8, std::size_t units) {
  std::size_t at = 0;
  std::size_t counted = 0;
  // Steps through the characters as toUtf16 decodes them.
  while (counted < units && at < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    const std::size_t n = b < 0x80           ? 1
                          : (b >> 5) == 0x6  ? 2
                          : (b >> 4) == 0xE  ? 3
                          : (b >> 3) == 0x1E ? 4
                                             : 1;
    char32_t value = n > 1 ? b & (0xFF >> (n + 1)) : b;
    if (at + n > utf8.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
      const auto next = static_cast<unsigned char>(utf8[at + k]);
      if ((next >> 6) != 0x2) return std::nullopt;
      value = (value << 6) | (next & 0x3F);
    }
    // Only characters that convert back to the same bytes: no overlong forms, surrogates or
    // values beyond Unicode.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if ((b >= 0x80 && n == 1) || value < kLeast[n] || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return std::nullopt;
    }
    counted += n == 4 ? 2 : 1;
    at += n;
  }
  if (counted != units) return std::nullopt;
  return at;
}

bool simpleText(std::u16string_view text, const DocumentController& controller) {
  if (text.empty() || text.size() > 2) return false;
  return std::none_of(text.begin(), text.end(),
                      [&](char16_t c) { return c == u'\n' || controller.isToken(c); });
}

}  // namespace

// Both conversions write into storage sized for the longest result and run through ASCII
// without branching per character: they run over a whole long body on every keystroke.
std::u16string toUtf16(std::string_view utf8) {
  std::u16string out(utf8.size(), u'\0');  // never more units than bytes
  char16_t* to = out.data();
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t i = 0;
  while (i < size) {
    while (i < size && bytes[i] < 0x80) *to++ = bytes[i++];
    if (i >= size) break;
    const unsigned char b = bytes[i];
    char32_t c = 0xFFFD;
    std::size_t n = 1;
    if ((b >> 5) == 0x6) {
      n = 2;
    } else if ((b >> 4) == 0xE) {
      n = 3;
    } else if ((b >> 3) == 0x1E) {
      n = 4;
    }
    if (n > 1) {
      if (i + n > size) {
        n = 1;
      } else {
        char32_t value = b & (0xFF >> (n + 1));
        bool ok = true;
        for (std::size_t k = 1; k < n; ++k) {
          const unsigned char next = bytes[i + k];
          ok = ok && (next >> 6) == 0x2;
          value = (value << 6) | (next & 0x3F);
        }
        if (ok)
          c = value;
        else
          n = 1;
      }
    }
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      *to++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *to++ = static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
    }
    i += n;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out(utf16.size() * 3, '\0');  // at most three bytes per unit
  char* to = out.data();
  const std::size_t size = utf16.size();
  for (std::size_t i = 0; i < size; ++i) {
    while (i < size && utf16[i] < 0x80) *to++ = static_cast<char>(utf16[i++]);
    if (i >= size) break;
    char32_t c = utf16[i];
    if (isHighSurrogate(utf16[i]) && i + 1 < size && isLowSurrogate(utf16[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (isHighSurrogate(utf16[i]) || isLowSurrogate(utf16[i])) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      *to++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *to++ = static_cast<char>(0xC0 | (c >> 6));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *to++ = static_cast<char>(0xE0 | (c >> 12));
      *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *to++ = static_cast<char>(0xF0 | (c >> 18));
      *to++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >> 6) == 0x2) continue;  // a continuation byte
    units += (b >> 3) == 0x1E ? 2 : 1;
  }
  return units;
}

void DocumentController::load(const ValueList& blocks) {
  ValueList normalised = normalizeDocument(blocks);
  for (const Value& block : normalised) {
    if (const std::string* text = textOf(block)) _noteCharacters(toUtf16(*text));
  }
  // A token that already stands for an equal image is taken again: the history it served is
  // forgotten with the reload, and documents that are replaced from outside again and again
  // would otherwise use up the tokens.
  std::vector<char16_t> reusable;
  for (const auto& [token, image] : _tokenImages) reusable.push_back(token);
  std::u16string text;
  std::vector<std::size_t> lengths;
  lengths.reserve(normalised.size());
  for (const Value& block : normalised) {
    if (const std::string* blockText = textOf(block)) {
      const std::u16string units = toUtf16(*blockText);
      text += units;
      lengths.push_back(units.size());
      continue;
    }
    auto again = std::find_if(reusable.begin(), reusable.end(),
                              [&](char16_t token) { return _tokenImages.at(token) == block; });
    char16_t token = 0;
    if (again != reusable.end()) {
      token = *again;
      reusable.erase(again);
    } else {
      token = _allocateToken();
      _tokenImages.emplace(token, block);
    }
    text.push_back(token);
    lengths.push_back(1);
  }
  _blocks = std::move(normalised);
  _lengths = std::move(lengths);
  _value = DocumentValue{std::move(text), {}, {}};
  _undo.clear();
  _redo.clear();
  _observers.notify();
}

ValueList DocumentController::slice(std::int64_t start, std::int64_t end) const {
  ValueList out;
  std::int64_t at = 0;
  for (std::size_t k = 0; k < _blocks.size(); ++k) {
    const auto length = static_cast<std::int64_t>(_lengths[k]);
    const std::int64_t from = std::max(start, at) - at;
    const std::int64_t to = std::min(end, at + length) - at;
    at += length;
    if (to <= from) continue;
    const std::string* text = textOf(_blocks[k]);
    if (!text || (from == 0 && to == length)) {
      out.push_back(_blocks[k]);
      continue;
    }
    // Cut in UTF-8 where both ends fall between characters: a long block is not converted.
    const auto first = utf8Offset(*text, static_cast<std::size_t>(from));
    const auto last = first ? utf8Offset(std::string_view(*text).substr(*first),
                                         static_cast<std::size_t>(to - from))
                            : std::nullopt;
    if (first && last) {
      ValueMap block = withoutText(_blocks[k].asMap());
      block.set("text", text->substr(*first, *last));
      out.push_back(Value(std::move(block)));
      continue;
    }
    const std::u16string units = toUtf16(*text);
    out.push_back(textBlock(withoutText(_blocks[k].asMap()),
                            std::u16string_view(units).substr(from, to - from)));
  }
  return out;
}

ValueMap DocumentController::_textStyleAt(std::int64_t position) const {
  std::int64_t at = 0;
  for (std::size_t k = 0; k < _blocks.size(); ++k) {
    const auto length = static_cast<std::int64_t>(_lengths[k]);
    if (textOf(_blocks[k]) && at <= position && position <= at + length) {
      return withoutText(_blocks[k].asMap());
    }
    at += length;
  }
  return ValueMap{{"type", "text"}};
}

const Value* DocumentController::imageOf(char16_t token) const {
  const auto found = _tokenImages.find(token);
  return found == _tokenImages.end() ? nullptr : &found->second;
}

char16_t DocumentController::_allocateToken() {
  while (_nextToken <= kLastImageToken) {
    const auto candidate = static_cast<char16_t>(_nextToken++);
    if (!_seen.test(candidate - kFirstImageToken)) {
      _seen.set(candidate - kFirstImageToken);
      return candidate;
    }
  }
  throw Failure::format("Too many image edits in one document");
}

void DocumentController::_noteCharacters(std::u16string_view text) {
  for (const char16_t c : text) {
    if (isPrivateUse(c)) _seen.set(c - kFirstImageToken);
  }
}

void DocumentController::setValue(DocumentValue value) {
  _apply(std::move(value), true);
}

void DocumentController::setSelection(TextRange selection) {
  if (_value.selection == selection) return;
  _value.selection = selection;
  _observers.notify();
}

void DocumentController::_apply(DocumentValue value, bool record) {
  const std::u16string& old = _value.text;
  const std::u16string& now = value.text;
  if (now == old) {
    if (value == _value) return;
    _value.selection = value.selection;
    _value.composing = value.composing;
    _observers.notify();
    return;
  }
  // The edit replaced old [i, g) by new [i, a). Neither end splits a surrogate pair, so that
  // every cut block holds whole characters.
  const std::size_t limit = std::min(old.size(), now.size());
  std::size_t i = 0;
  while (i < limit && old[i] == now[i]) ++i;
  if (i > 0 && isHighSurrogate(old[i - 1])) --i;
  std::size_t g = old.size();
  std::size_t a = now.size();
  while (g > i && a > i && old[g - 1] == now[a - 1]) {
    --g;
    --a;
  }
  if (g < old.size() && isLowSurrogate(old[g])) {
    ++g;
    ++a;
  }

  const ValueMap style = _textStyleAt(static_cast<std::int64_t>(i));
  ValueList blocks = slice(0, static_cast<std::int64_t>(i));
  std::size_t runStart = i;
  auto flush = [&](std::size_t runEnd) {
    if (runEnd > runStart) {
      blocks.push_back(
          textBlock(style, std::u16string_view(now).substr(runStart, runEnd - runStart)));
    }
  };
  for (std::size_t k = i; k < a; ++k) {
    const auto image = _tokenImages.find(now[k]);
    if (image == _tokenImages.end()) continue;
    flush(k);
    blocks.push_back(image->second);
    runStart = k + 1;
  }
  flush(a);
  ValueList rest = slice(static_cast<std::int64_t>(g), static_cast<std::int64_t>(old.size()));
  blocks.insert(blocks.end(), std::make_move_iterator(rest.begin()),
                std::make_move_iterator(rest.end()));

  _noteCharacters(std::u16string_view(now).substr(i, a - i));
  if (record) {
    _record(Edit{static_cast<std::int64_t>(i), old.substr(i, g - i), now.substr(i, a - i),
                 _value.selection, value.selection});
  }
  _blocks = normalizeDocument(blocks);
  _lengths.clear();
  _lengths.reserve(_blocks.size());
  for (const Value& block : _blocks) {
    const std::string* text = textOf(block);
    _lengths.push_back(text ? utf16Length(*text) : 1);
  }
  _value = std::move(value);
  _observers.notify();
}

void DocumentController::_record(Edit edit) {
  _redo.clear();
  if (!_undo.empty()) {
    Edit& last = _undo.back();
    const bool typing = edit.removed.empty() && last.removed.empty() &&
                        simpleText(edit.inserted, *this) && !last.inserted.empty() &&
                        last.inserted.find(u'\n') == std::u16string::npos &&
                        edit.at == last.at + static_cast<std::int64_t>(last.inserted.size());
    const bool erasing = edit.inserted.empty() && last.inserted.empty() &&
                         simpleText(edit.removed, *this) && !last.removed.empty();
    if (typing) {
      last.inserted += edit.inserted;
      last.selectionAfter = edit.selectionAfter;
      return;
    }
    if (erasing && edit.at + static_cast<std::int64_t>(edit.removed.size()) == last.at) {
      last.removed = edit.removed + last.removed;
      last.at = edit.at;
      last.selectionAfter = edit.selectionAfter;
      return;
    }
    if (erasing && edit.at == last.at) {
      last.removed += edit.removed;
      last.selectionAfter = edit.selectionAfter;
      return;
    }
  }
  _undo.push_back(std::move(edit));
  if (_undo.size() > kUndoLimit) _undo.erase(_undo.begin());
}

bool DocumentController::undo() {
  return _step(_undo, _redo, true);
}

bool DocumentController::redo() {
  return _step(_redo, _undo, false);
}

bool DocumentController::_step(std::vector<Edit>& from, std::vector<Edit>& to, bool back) {
  if (from.empty()) return false;
  Edit edit = std::move(from.back());
  from.pop_back();
  // Undoing puts back what the edit removed; redoing makes the edit again.
  const std::u16string& gone = back ? edit.inserted : edit.removed;
  const std::u16string& put = back ? edit.removed : edit.inserted;
  const TextRange& selection = back ? edit.selectionBefore : edit.selectionAfter;
  DocumentValue value;
  value.text = _value.text;
  value.text.replace(edit.at, gone.size(), put);
  value.selection = selection.valid() ? selection : TextRange::collapsed(edit.at + put.size());
  _apply(std::move(value), false);
  to.push_back(std::move(edit));
  return true;
}

void DocumentController::_replace(std::int64_t start, std::int64_t end,
                                  const std::u16string& text) {
  DocumentValue value;
  value.text = _value.text;
  value.text.replace(start, end - start, text);
  value.selection = TextRange::collapsed(start + static_cast<std::int64_t>(text.size()));
  setValue(std::move(value));
}

void DocumentController::insertImage(const Value& block) {
  const char16_t token = _allocateToken();
  _tokenImages.emplace(token, block);
  const auto length = static_cast<std::int64_t>(_value.text.size());
  const TextRange selection = _value.selection;
  const bool inside = selection.valid() && selection.end() <= length;
  _replace(inside ? selection.start() : length, inside ? selection.end() : length,
           std::u16string(1, token));
}

void DocumentController::insertDocument(const ValueList& blocks) {
  std::u16string inserted;
  std::vector<std::pair<char16_t, Value>> images;
  for (const Value& block : blocks) {
    if (const std::string* text = textOf(block)) {
      inserted += toUtf16(*text);
      continue;
    }
    const char16_t token = _allocateToken();
    images.emplace_back(token, block);
    inserted.push_back(token);
  }
  for (auto& [token, block] : images) _tokenImages.emplace(token, std::move(block));
  const auto length = static_cast<std::int64_t>(_value.text.size());
  const TextRange selection = _value.selection;
  const bool inside = selection.valid() && selection.end() <= length;
  _replace(inside ? selection.start() : length, inside ? selection.end() : length, inserted);
}

void DocumentController::removeImage(std::int64_t position) {
  if (position < 0 || position >= static_cast<std::int64_t>(_value.text.size())) return;
  if (!isToken(_value.text[position])) return;
  _replace(position, position + 1, std::u16string());
}

void DocumentController::deleteRange(std::int64_t start, std::int64_t end) {
  const auto length = static_cast<std::int64_t>(_value.text.size());
  start = std::clamp<std::int64_t>(start, 0, length);
  end = std::clamp<std::int64_t>(end, start, length);
  if (start == end) return;
  _replace(start, end, std::u16string());
}

std::vector<DocumentSpan> DocumentController::buildTextSpan(bool withComposing) const {
  std::vector<DocumentSpan> spans;
  const std::u16string& text = _value.text;
  const TextRange composing = _value.composing;
  const bool showComposing = withComposing && composing.valid() && !composing.isCollapsed() &&
                             composing.end() <= static_cast<std::int64_t>(text.size());
  auto emit = [&](std::size_t from, std::size_t to) {
    if (to <= from) return;
    std::size_t cuts[4] = {from, from, to, to};
    if (showComposing) {
      cuts[1] = std::clamp<std::size_t>(composing.start(), from, to);
      cuts[2] = std::clamp<std::size_t>(composing.end(), from, to);
    }
    for (int piece = 0; piece < 3; ++piece) {
      if (cuts[piece + 1] <= cuts[piece]) continue;
      DocumentSpan span;
      span.text = text.substr(cuts[piece], cuts[piece + 1] - cuts[piece]);
      span.position = static_cast<std::int64_t>(cuts[piece]);
      span.underlined = piece == 1;
      spans.push_back(std::move(span));
    }
  };
  std::size_t runStart = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const Value* image = imageOf(text[k]);
    if (!image) continue;
    emit(runStart, k);
    DocumentSpan span;
    span.kind = DocumentSpan::Kind::Image;
    span.block = *image;
    span.position = static_cast<std::int64_t>(k);
    spans.push_back(std::move(span));
    runStart = k + 1;
  }
  emit(runStart, text.size());
  return spans;
}

}  // namespace pelmora
