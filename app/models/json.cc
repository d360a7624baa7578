// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/json.h"
#include "app/models/json_scan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "app/models/text_utils.h"
#include "toolkit/failure.h"

namespace pelmora {

namespace {

// ---------------------------------------------------------------------------------------------
// Canonical writing

// UTF-8 byte order is code point order, but canonical key order is UTF-16 code unit order. The
// two differ only between supplementary characters (lead bytes F0..F4, surrogate pairs in
// UTF-16) and U+E000..U+FFFF (lead bytes EE and EF): the former sort first in UTF-16. Lead bytes
// of equal prefixes sit at the same position in both keys, so comparing bytes after moving
// F0..F7 just below EE gives UTF-16 order. Continuation bytes (80..BF) are unaffected.
constexpr std::array<std::uint8_t, 256> makeUtf16Rank() {
  std::array<std::uint8_t, 256> rank{};
  for (int b = 0; b < 256; ++b) rank[b] = static_cast<std::uint8_t>(b);
  for (int b = 0xf0; b <= 0xf7; ++b) rank[b] = static_cast<std::uint8_t>(b - 2);
  rank[0xee] = 0xf6;
  rank[0xef] = 0xf7;
  return rank;
}
constexpr std::array<std::uint8_t, 256> kUtf16Rank = makeUtf16Rank();

bool hasReorderedBytes(std::string_view key) {
  return std::any_of(key.begin(), key.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0xee; });
}

struct SortedEntry {
  std::string_view key;
  const Value* value;
  bool reordered;  // the key holds a byte whose rank differs from its value
};

bool utf16Less(const SortedEntry& a, const SortedEntry& b) {
  if (!a.reordered || !b.reordered) return a.key < b.key;
  const std::size_t n = std::min(a.key.size(), b.key.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = kUtf16Rank[static_cast<unsigned char>(a.key[i])];
    const auto y = kUtf16Rank[static_cast<unsigned char>(b.key[i])];
    if (x != y) return x < y;
  }
  return a.key.size() < b.key.size();
}

constexpr char kHexDigits[] = "0123456789abcdef";

// For every byte: 0 when it stands for itself in a JSON string, otherwise the letter after the
// backslash of its escape ('u' for the \u00XX form).
constexpr std::array<char, 256> makeEscapes() {
  std::array<char, 256> escapes{};
  for (int c = 0; c < 0x20; ++c) escapes[c] = 'u';
  escapes['\b'] = 'b';
  escapes['\t'] = 't';
  escapes['\n'] = 'n';
  escapes['\f'] = 'f';
  escapes['\r'] = 'r';
  escapes['"'] = '"';
  escapes['\\'] = '\\';
  return escapes;
}
constexpr std::array<char, 256> kEscapes = makeEscapes();

inline char escapeOf(char c) {
  return kEscapes[static_cast<unsigned char>(c)];
}

// The position of the first byte of `text` that needs an escape, or its size.
inline std::size_t firstEscape(std::string_view text) {
  return static_cast<std::size_t>(json_scan::firstSpecial(text.data(), text.data() + text.size()) -
                                  text.data());
}

// Shortest round-trip digits laid out the way JSON encoders of scripting runtimes print doubles:
// positional notation (always with a fractional part) for magnitudes in [1e-6, 1e21), exponential
// notation with a signed exponent otherwise. Returns the end of the text written at `out`, which
// must have room for kMaxDoubleText characters.
constexpr std::size_t kMaxDoubleText = 32;
char* formatDouble(char* out, double value) {
  if (!std::isfinite(value)) throw Failure::format("Number cannot be written as JSON");
  if (value == 0) {
    const std::string_view zero = std::signbit(value) ? "-0.0" : "0.0";
    return std::copy(zero.begin(), zero.end(), out);
  }
  std::array<char, 32> scientific{};  // "-d.dddde-XXX": at most 17 digits
  const auto result = std::to_chars(scientific.data(), scientific.data() + scientific.size(), value,
                                    std::chars_format::scientific);
  const std::string_view text(scientific.data(), result.ptr);
  const std::size_t e = text.find('e');
  std::array<char, 20> digitBuffer{};
  std::size_t count = 0;
  for (char c : text.substr(0, e)) {
    if (c >= '0' && c <= '9') digitBuffer[count++] = c;
  }
  const std::string_view digits(digitBuffer.data(), count);
  int exponent = 0;
  const std::string_view exponentText = text.substr(e + 1);
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);

  const auto put = [&out](std::string_view piece) {
    out = std::copy(piece.begin(), piece.end(), out);
  };
  if (value < 0) *out++ = '-';
  // The decimal point sits `point` digits after the start: value = 0.digits * 10^point.
  const int point = exponent + 1;
  if (point > 21 || point < -5) {
    *out++ = digits.front();
    if (count > 1) {
      *out++ = '.';
      put(digits.substr(1));
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    out = std::to_chars(out, out + 4, exponent < 0 ? -exponent : exponent).ptr;
  } else if (point <= 0) {
    put("0.");
    out = std::fill_n(out, -point, '0');
    put(digits);
  } else if (static_cast<std::size_t>(point) >= count) {
    put(digits);
    out = std::fill_n(out, static_cast<std::size_t>(point) - count, '0');
    put(".0");
  } else {
    put(digits.substr(0, static_cast<std::size_t>(point)));
    *out++ = '.';
    put(digits.substr(static_cast<std::size_t>(point)));
  }
  return out;
}

// The canonical size when no string needs an escape (more otherwise), to size the output once.
std::size_t estimateSize(const Value& value, std::size_t depth) {
  if (depth > kMaxJsonDepth) return 0;  // the writer reports this
  switch (value.type()) {
    case Value::Type::String:
      return value.asString().size() + 2;
    case Value::Type::List: {
      std::size_t size = 2;
      for (const Value& child : value.asList()) size += estimateSize(child, depth + 1) + 1;
      return size;
    }
    case Value::Type::Map: {
      std::size_t size = 2;
      for (const auto& [key, child] : value.asMap()) {
        size += key.size() + 4 + estimateSize(child, depth + 1);
      }
      return size;
    }
    case Value::Type::Int:
      return 20;
    case Value::Type::Double:
      return kMaxDoubleText;
    default:
      return 5;
  }
}

// The first room given to a value, and how far it may grow before the value is measured.
constexpr std::size_t kSmallText = 512;
constexpr std::size_t kSmallTextLimit = 65'536;

// Writer output straight into the caller's string, which is sized up front and trimmed when the
// text is finished; a text left unfinished (a failure) restores the string's original length.
class StringOutput {
 public:
  // Thrown when the text would pass the output's limit; the string is left as it was.
  struct TooLong {};
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

  StringOutput(std::string& out, std::size_t expectedSize, std::size_t limit = kNoLimit)
      : _out(out), _start(out.size()), _length(out.size()), _limit(limit) {
    _out.resize(_start + expectedSize);
  }
  ~StringOutput() { _out.resize(_finished ? _length : _start); }
  StringOutput(const StringOutput&) = delete;
  StringOutput& operator=(const StringOutput&) = delete;

  // A pointer to `n` writable bytes at the end of the text; advance() takes those written.
  char* room(std::size_t n) {
    if (_out.size() - _length < n) _grow(n);
    return _out.data() + _length;
  }
  void advance(std::size_t n) { _length += n; }
  void putText(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(room(text.size()), text.data(), text.size());
    _length += text.size();
  }
  void finish() { _finished = true; }

 private:
  // Grows by what this output has written so far, not by the caller's text before it: a short
  // piece appended to a long document must not double (and zero) the whole document.
  void _grow(std::size_t n) {
    if (_length - _start + n > _limit) throw TooLong{};
    _out.resize(_length + std::max(n, _length - _start + 64));
  }

  std::string& _out;
  const std::size_t _start;
  std::size_t _length;
  const std::size_t _limit;
  bool _finished = false;
};

// Writer output handed to a sink in pieces: short items are gathered in the caller's buffer,
// long runs of text go to the sink straight from where they are, without a copy.
class PieceOutput {
 public:
  static constexpr std::size_t kMinBuffer = 64;

  PieceOutput(std::span<char> buffer, const std::function<void(std::string_view)>& sink)
      : _buffer(buffer), _sink(sink) {
    if (buffer.size() < kMinBuffer) throw std::invalid_argument("canonical piece buffer too small");
  }

  char* room(std::size_t n) {
    if (_buffer.size() - _length < n) _flush();
    return _buffer.data() + _length;
  }
  void advance(std::size_t n) { _length += n; }
  void putText(std::string_view text) {
    if (text.size() <= _buffer.size() / 4) {
      if (text.empty()) return;
      std::memcpy(room(text.size()), text.data(), text.size());
      _length += text.size();
      return;
    }
    _flush();
    _sink(text);
  }
  void finish() { _flush(); }

 private:
  void _flush() {
    if (_length != 0) _sink(std::string_view(_buffer.data(), _length));
    _length = 0;
  }

  std::span<char> _buffer;
  const std::function<void(std::string_view)>& _sink;
  std::size_t _length = 0;
};

// The longest run of string text looked at before it is written on.
constexpr std::size_t kQuotedWindow = 32 * 1024;

// Writes canonical text to an Output (StringOutput or PieceOutput). `_scratch` is a stack of key
// slots shared by all nesting levels, so sorting the keys of an object allocates nothing once it
// has grown.
template <typename Output>
class CanonicalWriter {
 public:
  explicit CanonicalWriter(Output& out) : _out(out) {}
  CanonicalWriter(const CanonicalWriter&) = delete;
  CanonicalWriter& operator=(const CanonicalWriter&) = delete;

  void writeDocument(const Value& value) { _write(value, 0); }
  void writeQuoted(std::string_view text) { _putQuoted(text); }

 private:
  void _put(char c) {
    *_out.room(1) = c;
    _out.advance(1);
  }

  // `text` in double quotes, followed by `suffix` when it is not '\0'.
  void _putQuoted(std::string_view text, char suffix = '\0') {
    _put('"');
    // Escapes are rare: text goes out in runs between them, found blocks at a time. A long run
    // goes out a window at a time, so that a piece is still in the cache when it is written on.
    while (!text.empty()) {
      const std::size_t clean = firstEscape(text.substr(0, kQuotedWindow));
      _out.putText(text.substr(0, clean));
      if (clean < std::min(text.size(), kQuotedWindow)) {
        _putEscape(text[clean]);
        text.remove_prefix(clean + 1);
      } else {
        text.remove_prefix(clean);
      }
    }
    char* out = _out.room(2);
    out[0] = '"';
    out[1] = suffix;
    _out.advance(suffix == '\0' ? 1 : 2);
  }

  void _putEscape(char c) {
    const char escape = escapeOf(c);
    char* out = _out.room(6);
    out[0] = '\\';
    out[1] = escape;
    if (escape != 'u') {
      _out.advance(2);
      return;
    }
    const auto byte = static_cast<unsigned char>(c);
    out[2] = '0';
    out[3] = '0';
    out[4] = kHexDigits[byte >> 4];
    out[5] = kHexDigits[byte & 0xf];
    _out.advance(6);
  }

  void _putLiteral(std::string_view text) {
    std::memcpy(_out.room(text.size()), text.data(), text.size());
    _out.advance(text.size());
  }

  void _write(const Value& value, std::size_t depth) {
    switch (value.type()) {
      case Value::Type::Null:
        _putLiteral("null");
        return;
      case Value::Type::Bool:
        _putLiteral(value.asBool() ? "true" : "false");
        return;
      case Value::Type::Int: {
        char* out = _out.room(20);
        _out.advance(
            static_cast<std::size_t>(std::to_chars(out, out + 20, value.asInt()).ptr - out));
        return;
      }
      case Value::Type::Double: {
        char* out = _out.room(kMaxDoubleText);
        _out.advance(static_cast<std::size_t>(formatDouble(out, value.asDouble()) - out));
        return;
      }
      case Value::Type::String:
        _putQuoted(value.asString());
        return;
      case Value::Type::Bytes:
        throw Failure::format("Bytes cannot be written as JSON");
      case Value::Type::List:
        _writeList(value.asList(), depth + 1);
        return;
      case Value::Type::Map:
        _writeMap(value.asMap(), depth + 1);
        return;
    }
  }

  static void _checkDepth(std::size_t depth) {
    if (depth > kMaxJsonDepth) throw Failure::format("JSON nesting too deep");
  }

  void _writeList(const ValueList& list, std::size_t depth) {
    _checkDepth(depth);
    _put('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i != 0) _put(',');
      _write(list[i], depth);
    }
    _put(']');
  }

  void _writeMap(const ValueMap& map, std::size_t depth) {
    _checkDepth(depth);
    // Maps read from stored text already hold their keys in canonical order; they are written
    // as they stand, without a sort.
    if (_inCanonicalOrder(map)) {
      _put('{');
      bool first = true;
      for (const auto& [key, child] : map) {
        if (!first) _put(',');
        first = false;
        _putQuoted(key, ':');
        _write(child, depth);
      }
      _put('}');
      return;
    }
    const std::size_t base = _scratch.size();
    bool reordered = false;
    for (const auto& [key, child] : map) {
      const bool high = hasReorderedBytes(key);
      reordered |= high;
      _scratch.push_back({key, &child, high});
    }
    const auto begin = _scratch.begin() + static_cast<std::ptrdiff_t>(base);
    if (reordered) {
      std::sort(begin, _scratch.end(), utf16Less);
    } else {
      std::sort(begin, _scratch.end(),
                [](const SortedEntry& a, const SortedEntry& b) { return a.key < b.key; });
    }
    _put('{');
    // Indices, not iterators: nested objects push onto the same vector and may reallocate it.
    for (std::size_t i = base; i < base + map.size(); ++i) {
      if (i != base) _put(',');
      _putQuoted(_scratch[i].key, ':');
      _write(*_scratch[i].value, depth);
    }
    _put('}');
    _scratch.resize(base);
  }

  static bool _inCanonicalOrder(const ValueMap& map) {
    const std::string* previous = nullptr;
    for (const auto& [key, child] : map) {
      if (previous && !pelmora::utf16Less(*previous, key)) return false;
      previous = &key;
    }
    return true;
  }

  Output& _out;
  std::vector<SortedEntry> _scratch;
};

}  // namespace

std::string canonical(const Value& value) {
  std::string out;
  appendCanonical(out, value);
  return out;
}

void appendCanonical(std::string& out, const Value& value) {
  // Most values (records, settings, messages) are small and are written straight away; one that
  // outgrows the small text is measured first and written again, so that a large document is
  // allocated once at its size instead of growing step by step.
  try {
    StringOutput small(out, kSmallText, kSmallTextLimit);
    CanonicalWriter(small).writeDocument(value);
    small.finish();
    return;
  } catch (const StringOutput::TooLong&) {
  }
  StringOutput large(out, canonicalSizeEstimate(value));
  CanonicalWriter(large).writeDocument(value);
  large.finish();
}

void writeCanonicalInPieces(const Value& value, std::span<char> buffer,
                            const std::function<void(std::string_view)>& sink) {
  PieceOutput pieces(buffer, sink);
  CanonicalWriter(pieces).writeDocument(value);
  pieces.finish();
}

std::size_t canonicalSizeEstimate(const Value& value) {
  return estimateSize(value, 0);
}

void appendQuoted(std::string& out, std::string_view text) {
  // Room for the quotes and the output's one spare byte; escapes grow it as they come.
  StringOutput quoted(out, text.size() + 3);
  CanonicalWriter(quoted).writeQuoted(text);
  quoted.finish();
}

std::size_t quotedSize(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (std::size_t i = firstEscape(text); i < text.size(); ++i) {
    const char escape = escapeOf(text[i]);
    if (escape != 0) size += escape == 'u' ? 5 : 1;
  }
  return size;
}

ValueMap object(const Value& value) {
  const ValueMap* map = value.ifMap();
  if (!map) throw Failure::format("Expected a JSON object");
  return *map;
}

}  // namespace pelmora
