// SPDX-License-Identifier: GPL-3.0-or-later
// A JSON reader that builds Values straight from the text: every string is copied once, from the
// input into its Value, and containers are allocated at their final size. The whole input is
// checked for valid UTF-8 in one vectorised pass first; outside strings only ASCII is legal, and
// escapes are decoded into valid UTF-8 by construction, so no string needs a check of its own.
#include <simdjson.h>

#include <locale.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "app/models/json.h"
#include "app/models/json_scan.h"
#include "app/models/text_utils.h"
#include "toolkit/failure.h"

namespace pelmora {

namespace {

[[noreturn]] void invalidJson() {
  throw Failure::format("Invalid JSON");
}

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// strtod in the C locale, for the rare numbers the fast conversion reports out of range: the
// decimal separator must not follow the user's locale.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

// What measuring a text found: the estimated memory of its Values and, in the order in which
// they open, the number of elements or members of every array and object.
struct Measure {
  std::size_t memory = 0;
  std::vector<std::uint32_t> counts;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : _at(text.data()), _end(text.data() + text.size()) {}
  // Builds every container at the size `counts` gives, without the shared stacks, so that the
  // memory taken is that of the finished Values alone.
  Reader(std::string_view text, const std::vector<std::uint32_t>& counts)
      : _at(text.data()), _end(text.data() + text.size()), _counts(&counts) {}

  Value document() {
    _skipSpace();
    Value root = _value(0);
    _skipSpace();
    if (_at != _end) invalidJson();
    return root;
  }

 private:
  void _skipSpace() {
    while (_at != _end && (*_at == ' ' || *_at == '\n' || *_at == '\r' || *_at == '\t')) ++_at;
  }

  char _peek() const { return _at == _end ? '\0' : *_at; }

  void _expect(char c) {
    if (_at == _end || *_at != c) invalidJson();
    ++_at;
  }

  void _literal(std::string_view word) {
    if (static_cast<std::size_t>(_end - _at) < word.size() ||
        std::memcmp(_at, word.data(), word.size()) != 0)
      invalidJson();
    _at += word.size();
  }

  Value _value(std::size_t depth) {
    switch (_peek()) {
      case '{':
        return _object(depth);
      case '[':
        return _array(depth);
      case '"':
        return Value(_string());
      case 't':
        _literal("true");
        return Value(true);
      case 'f':
        _literal("false");
        return Value(false);
      case 'n':
        _literal("null");
        return Value();
      default:
        return _number();
    }
  }

  // Members are gathered on a stack shared by every level, then moved into a map allocated at
  // its final size; nested objects use the stack above their parent's members.
  // The size measured for the next container; 0 when the text differs from what was measured
  // (it is then invalid and fails before that matters).
  std::size_t _nextCount() {
    return _nextContainer < _counts->size() ? (*_counts)[_nextContainer++] : 0;
  }

  Value _sizedObject(std::size_t depth) {
    std::vector<ValueMap::Entry> members;
    members.reserve(_nextCount());
    ++_at;
    _skipSpace();
    if (_peek() == '}') {
      ++_at;
      return Value(ValueMap());
    }
    bool ascending = true;
    for (;;) {
      if (_peek() != '"') invalidJson();
      std::string key = _string();
      _skipSpace();
      _expect(':');
      _skipSpace();
      Value value = _value(depth + 1);
      if (!members.empty() && !(members.back().first < key)) ascending = false;
      members.emplace_back(std::move(key), std::move(value));
      _skipSpace();
      if (_peek() == ',') {
        ++_at;
        _skipSpace();
        continue;
      }
      _expect('}');
      break;
    }
    ValueMap map;
    if (ascending) {
      map.assignDistinct(std::move(members));
    } else {
      map.reserve(members.size());
      for (auto& member : members) map.set(std::move(member.first), std::move(member.second));
    }
    return Value(std::move(map));
  }

  Value _sizedArray(std::size_t depth) {
    ValueList list;
    list.reserve(_nextCount());
    ++_at;
    _skipSpace();
    if (_peek() == ']') {
      ++_at;
      return Value(std::move(list));
    }
    for (;;) {
      list.push_back(_value(depth + 1));
      _skipSpace();
      if (_peek() == ',') {
        ++_at;
        _skipSpace();
        continue;
      }
      _expect(']');
      break;
    }
    return Value(std::move(list));
  }

  Value _object(std::size_t depth) {
    if (depth == kMaxJsonDepth) invalidJson();
    if (_counts) return _sizedObject(depth);
    ++_at;
    const std::size_t base = _members.size();
    _skipSpace();
    if (_peek() == '}') {
      ++_at;
      return Value(ValueMap());
    }
    for (;;) {
      if (_peek() != '"') invalidJson();
      std::string key = _string();
      _skipSpace();
      _expect(':');
      _skipSpace();
      Value value = _value(depth + 1);
      _members.emplace_back(std::move(key), std::move(value));
      _skipSpace();
      if (_peek() == ',') {
        ++_at;
        _skipSpace();
        continue;
      }
      _expect('}');
      break;
    }
    ValueMap map;
    if (_ascendingKeys(base)) {
      map.assignDistinct(_members.data() + base, _members.data() + _members.size());
    } else {
      map.reserve(_members.size() - base);
      // ValueMap::set keeps the first position of a repeated key and stores the last value.
      for (std::size_t i = base; i < _members.size(); ++i)
        map.set(std::move(_members[i].first), std::move(_members[i].second));
    }
    _members.resize(base);
    return Value(std::move(map));
  }

  // Whether the keys gathered from `base` on rise strictly in byte order, as in canonical text
  // (whose order agrees with it but for rare characters): then none repeats.
  bool _ascendingKeys(std::size_t base) const {
    for (std::size_t i = base + 1; i < _members.size(); ++i) {
      if (!(_members[i - 1].first < _members[i].first)) return false;
    }
    return true;
  }

  Value _array(std::size_t depth) {
    if (depth == kMaxJsonDepth) invalidJson();
    if (_counts) return _sizedArray(depth);
    ++_at;
    const std::size_t base = _elements.size();
    _skipSpace();
    if (_peek() == ']') {
      ++_at;
      return Value(ValueList());
    }
    for (;;) {
      _elements.push_back(_value(depth + 1));
      _skipSpace();
      if (_peek() == ',') {
        ++_at;
        _skipSpace();
        continue;
      }
      _expect(']');
      break;
    }
    ValueList list;
    list.reserve(_elements.size() - base);
    for (std::size_t i = base; i < _elements.size(); ++i) list.push_back(std::move(_elements[i]));
    _elements.resize(base);
    return Value(std::move(list));
  }

  // The position of the first byte at or after `from` that ends a plain run, or _end.
  const char* _runEnd(const char* from) const { return json_scan::firstSpecial(from, _end); }

  std::string _string() {
    ++_at;  // the opening quote
    const char* run = _runEnd(_at);
    if (run == _end) invalidJson();
    if (*run == '"') {
      std::string text(_at, run);
      _at = run + 1;
      return text;
    }
    std::string text(_at, run);
    _at = run;
    for (;;) {
      if (_at == _end) invalidJson();
      const char c = *_at;
      if (c == '"') {
        ++_at;
        return text;
      }
      if (c != '\\') invalidJson();  // a raw control character
      ++_at;
      _escape(text);
      run = _runEnd(_at);
      text.append(_at, run);
      _at = run;
    }
  }

  std::uint32_t _hex4() {
    if (_end - _at < 4) invalidJson();
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexDigit(_at[i]);
      if (digit < 0) invalidJson();
      unit = unit << 4 | static_cast<std::uint32_t>(digit);
    }
    _at += 4;
    return unit;
  }

  void _escape(std::string& out) {
    if (_at == _end) invalidJson();
    const char c = *_at++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return;
      case 'b':
        out += '\b';
        return;
      case 'f':
        out += '\f';
        return;
      case 'n':
        out += '\n';
        return;
      case 'r':
        out += '\r';
        return;
      case 't':
        out += '\t';
        return;
      case 'u':
        break;
      default:
        invalidJson();
    }
    std::uint32_t unit = _hex4();
    if (unit >= 0xDC00 && unit <= 0xDFFF) invalidJson();  // a trail surrogate alone
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A lead surrogate must be followed by an escaped trail surrogate.
      if (_end - _at < 2 || _at[0] != '\\' || _at[1] != 'u') invalidJson();
      _at += 2;
      const std::uint32_t trail = _hex4();
      if (trail < 0xDC00 || trail > 0xDFFF) invalidJson();
      unit = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
    }
    appendUtf8(out, static_cast<char32_t>(unit));
  }

  static bool _isDigit(char c) { return c >= '0' && c <= '9'; }

  Value _number() {
    const char* start = _at;
    const char* p = _at;
    const bool negative = p != _end && *p == '-';
    if (negative) ++p;
    if (p == _end || !_isDigit(*p)) invalidJson();
    const char* digits = p;
    if (*p == '0') {
      ++p;
    } else {
      while (p != _end && _isDigit(*p)) ++p;
    }
    const char* digitsEnd = p;
    bool isFloat = false;
    if (p != _end && *p == '.') {
      ++p;
      if (p == _end || !_isDigit(*p)) invalidJson();
      while (p != _end && _isDigit(*p)) ++p;
      isFloat = true;
    }
    if (p != _end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p != _end && (*p == '+' || *p == '-')) ++p;
      if (p == _end || !_isDigit(*p)) invalidJson();
      while (p != _end && _isDigit(*p)) ++p;
      isFloat = true;
    }
    _at = p;
    if (!isFloat) return Value(static_cast<long long>(_integer(negative, digits, digitsEnd)));
    return Value(_double(start, p));
  }

  // Integers beyond the signed 64-bit range have no exact Value form and fail.
  static std::int64_t _integer(bool negative, const char* digits, const char* end) {
    if (end - digits > 19) invalidJson();
    std::uint64_t magnitude = 0;
    for (const char* p = digits; p != end; ++p) {
      const auto digit = static_cast<std::uint64_t>(*p - '0');
      if (magnitude > (UINT64_MAX - digit) / 10) invalidJson();
      magnitude = magnitude * 10 + digit;
    }
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (magnitude > limit) invalidJson();
    if (negative) return magnitude == 0 ? 0 : static_cast<std::int64_t>(0 - magnitude);
    return static_cast<std::int64_t>(magnitude);
  }

  // Correctly rounded. A magnitude beyond the largest double fails; one below the smallest
  // subnormal becomes a zero of the same sign.
  static double _double(const char* start, const char* end) {
    double value = 0;
    const auto [stop, error] = std::from_chars(start, end, value);
    if (error == std::errc() && stop == end) return value;
    if (error != std::errc::result_out_of_range) invalidJson();
    const std::string token(start, end);
    value = strtod_l(token.c_str(), nullptr, cLocale());
    if (std::isinf(value)) invalidJson();
    return value;
  }

  const char* _at;
  const char* _end;
  const std::vector<std::uint32_t>* _counts = nullptr;
  std::size_t _nextContainer = 0;
  std::vector<ValueMap::Entry> _members;
  std::vector<Value> _elements;
};

// The heap block malloc gives for `bytes`: its header and a 16-byte granule.
constexpr std::size_t heapBlock(std::size_t bytes) {
  return (bytes + 8 + 15) / 16 * 16;
}

// What a string token of `length` raw bytes costs beyond its Value: nothing while it fits the
// string's inline buffer, else its block (escapes only make it shorter).
constexpr std::size_t stringHeap(std::size_t length) {
  return length < sizeof(std::string) / 2 ? 0 : heapBlock(length + 1);
}

// One pass over the text, without building anything: counts the elements of every container
// and adds up what their Values would take. Stops adding once `limit` is passed. Invalid text
// gives counts that do not matter, since reading it fails.
Measure measure(std::string_view text, std::size_t limit) {
  struct Open {
    std::size_t index;  // into counts
    bool object;
  };
  Measure out;
  std::vector<Open> open;
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t memory = sizeof(Value);
  const auto closeContainer = [&] {
    const Open closed = open.back();
    open.pop_back();
    const std::size_t count = out.counts[closed.index];
    if (count > 0) {
      memory += heapBlock(count * (closed.object ? sizeof(ValueMap::Entry) : sizeof(Value)));
      // A map of more than sixteen keys keeps an index of four slots per key and more.
      if (closed.object && count > 16) {
        std::size_t slots = 16;
        while (slots < count * 4) slots *= 2;
        memory += heapBlock(slots * sizeof(std::uint32_t)) + heapBlock(3 * sizeof(void*));
      }
    }
  };
  // A value starting here counts as an element of an array it is in; a member of an object is
  // counted at its colon.
  const auto valueStarts = [&] {
    if (!open.empty() && !open.back().object) ++out.counts[open.back().index];
  };
  while (p != end && memory <= limit) {
    const char c = *p;
    switch (c) {
      case ' ':
      case '\n':
      case '\r':
      case '\t':
      case ',':
        ++p;
        break;
      case ':':
        if (!open.empty() && open.back().object) ++out.counts[open.back().index];
        ++p;
        break;
      case '{':
      case '[':
        valueStarts();
        open.push_back({out.counts.size(), c == '{'});
        out.counts.push_back(0);
        memory += sizeof(std::uint32_t);
        ++p;
        break;
      case '}':
      case ']':
        if (!open.empty()) closeContainer();
        ++p;
        break;
      case '"': {
        // Strings in objects are keys or values; the keys' storage is in the member's size.
        if (open.empty() || !open.back().object) valueStarts();
        const char* start = ++p;
        for (;;) {
          p = json_scan::firstSpecial(p, end);
          if (p == end) break;
          if (*p == '\\') {
            p += end - p >= 2 ? 2 : 1;
            continue;
          }
          if (*p == '"') break;
          ++p;  // a raw control character: invalid, but keep counting
        }
        memory += stringHeap(static_cast<std::size_t>(p - start));
        if (p != end) ++p;
        break;
      }
      default:
        // A number or a literal runs to the next delimiter.
        valueStarts();
        while (p != end && *p != ',' && *p != ']' && *p != '}' && *p != ':' && *p != ' ' &&
               *p != '\n' && *p != '\r' && *p != '\t' && *p != '"' && *p != '[' && *p != '{') {
          ++p;
        }
        break;
    }
  }
  // Containers left open (invalid text) still count.
  while (!open.empty() && memory <= limit) closeContainer();
  out.memory = memory;
  return out;
}

}  // namespace

Value parseJson(std::string_view text) {
  if (!simdjson::validate_utf8(text.data(), text.size())) invalidJson();
  return Reader(text).document();
}

std::size_t jsonMemoryEstimate(std::string_view text, std::size_t limit) {
  return measure(text, limit).memory;
}

Value parseJson(std::string_view text, const JsonBudget& budget) {
  if (!simdjson::validate_utf8(text.data(), text.size())) invalidJson();
  // A small allowance, so that tiny documents are never refused.
  constexpr std::size_t kAllowance = 4096;
  const std::size_t limit = text.size() * budget.bytesPerByte + kAllowance;
  const Measure measured = measure(text, limit);
  if (measured.memory > limit) throw Failure::format(budget.message);
  return Reader(text, measured.counts).document();
}

}  // namespace pelmora
