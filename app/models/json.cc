// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/json.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "toolkit/failure.h"

namespace pelmora {

namespace {

namespace dom = simdjson::dom;

[[noreturn]] void invalidJson() {
  throw Failure::format("Invalid JSON");
}

// ---------------------------------------------------------------------------------------------
// Parsing

// Parsers keep their buffers between documents, which matters for the many small texts of a
// session. A buffer grown for a large document is released again afterwards, so that a worker
// thread does not keep hundreds of MiB of parser state alive for the rest of its life.
constexpr std::size_t kRetainedParserCapacity = 4u << 20;

dom::parser& threadParser(std::unique_ptr<dom::parser>& slot) {
  if (!slot) {
    auto parser = std::make_unique<dom::parser>();
    // The depth limit must be set through allocate(); later automatic growth keeps it. simdjson
    // counts a scalar inside the innermost container as one more level; toValue enforces the
    // exact limit on containers.
    if (parser->allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, kMaxJsonDepth + 1) !=
        simdjson::SUCCESS) {
      throw std::bad_alloc();
    }
    slot = std::move(parser);
  }
  return *slot;
}

Value toValue(dom::element element, std::size_t depth) {
  switch (element.type()) {
    case dom::element_type::NULL_VALUE:
      return Value();
    case dom::element_type::BOOL:
      return Value(element.get_bool().value_unsafe());
    case dom::element_type::INT64:
      return Value(static_cast<long long>(element.get_int64().value_unsafe()));
    // simdjson reports integers above INT64_MAX as unsigned; they have no exact Value form.
    case dom::element_type::UINT64:
      invalidJson();
    case dom::element_type::DOUBLE:
      return Value(element.get_double().value_unsafe());
    case dom::element_type::STRING:
      return Value(element.get_string().value_unsafe());
    case dom::element_type::ARRAY: {
      if (depth == kMaxJsonDepth) invalidJson();
      const dom::array array = element.get_array().value_unsafe();
      ValueList list;
      list.reserve(array.size());
      for (dom::element child : array) list.push_back(toValue(child, depth + 1));
      return Value(std::move(list));
    }
    case dom::element_type::OBJECT: {
      if (depth == kMaxJsonDepth) invalidJson();
      const dom::object object = element.get_object().value_unsafe();
      ValueMap map;
      map.reserve(object.size());
      // ValueMap::set keeps the first position of a repeated key and stores the last value.
      for (dom::key_value_pair field : object)
        map.set(std::string(field.key), toValue(field.value, depth + 1));
      return Value(std::move(map));
    }
  }
  invalidJson();
}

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

// Sixteen bytes compared at once (SSE2, NEON or plain words, as the compiler sees fit).
using Block = unsigned char __attribute__((vector_size(16)));

// True when one of the sixteen bytes at `p` is '"', '\\' or below 0x20.
inline bool blockNeedsEscape(const char* p) {
  Block bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  const auto hits = (bytes < 0x20) | (bytes == '"') | (bytes == '\\');
  std::uint64_t halves[2];
  std::memcpy(halves, &hits, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

inline bool byteNeedsEscape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

void appendEscaped(std::string& out, char c) {
  switch (c) {
    case '"':
      out.append("\\\"");
      return;
    case '\\':
      out.append("\\\\");
      return;
    case '\b':
      out.append("\\b");
      return;
    case '\t':
      out.append("\\t");
      return;
    case '\n':
      out.append("\\n");
      return;
    case '\f':
      out.append("\\f");
      return;
    case '\r':
      out.append("\\r");
      return;
    default: {
      const char escape[] = {'\\', 'u', '0', '0', kHexDigits[(c >> 4) & 0xf], kHexDigits[c & 0xf]};
      out.append(escape, sizeof escape);
    }
  }
}

void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t runStart = 0;
  std::size_t i = 0;
  const auto escapeFrom = [&](std::size_t end) {
    for (; i < end; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (!byteNeedsEscape(c)) continue;
      out.append(data + runStart, i - runStart);
      appendEscaped(out, static_cast<char>(c));
      runStart = i + 1;
    }
  };
  // Blobs are megabytes of text without a single escape, so whole blocks are skipped and the
  // clean run is copied once.
  while (i + 16 <= size) {
    if (blockNeedsEscape(data + i)) {
      escapeFrom(i + 16);
    } else {
      i += 16;
    }
  }
  escapeFrom(size);
  out.append(data + runStart, size - runStart);
  out.push_back('"');
}

void appendInt(std::string& out, std::int64_t value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

// Shortest round-trip digits laid out the way JSON encoders of scripting runtimes print doubles:
// positional notation (always with a fractional part) for magnitudes in [1e-6, 1e21), exponential
// notation with a signed exponent otherwise.
void appendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) throw Failure::format("Number cannot be written as JSON");
  if (value == 0) {
    out.append(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  std::array<char, 40> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific);
  const std::string_view text(buffer.data(), result.ptr);  // "-d.ddde-07"
  const std::size_t e = text.find('e');
  const bool negative = text.front() == '-';
  std::string_view mantissa = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
  std::array<char, 20> digits{};
  std::size_t count = 0;
  for (char c : mantissa) {
    if (c != '.') digits[count++] = c;
  }
  int exponent = 0;
  const std::string_view exponentText = text.substr(e + 1);
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);
  const std::string_view significant(digits.data(), count);
  // `point` is where the decimal point goes relative to the digits: value = 0.digits * 10^point.
  const int point = exponent + 1;
  if (negative) out.push_back('-');
  if (point > 21 || point < -5) {
    out.push_back(significant.front());
    if (count > 1) {
      out.push_back('.');
      out.append(significant.substr(1));
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    appendInt(out, exponent < 0 ? -exponent : exponent);
  } else if (point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(significant);
  } else if (static_cast<std::size_t>(point) >= count) {
    out.append(significant);
    out.append(static_cast<std::size_t>(point) - count, '0');
    out.append(".0");
  } else {
    out.append(significant.substr(0, static_cast<std::size_t>(point)));
    out.push_back('.');
    out.append(significant.substr(static_cast<std::size_t>(point)));
  }
}

// Starts loading the heap block that `value` points to. Walking a large tree is bound by memory
// latency: the elements of one container are contiguous, but each child container lives
// elsewhere, so its block is requested a few siblings ahead of its turn.
inline void prefetchChildren(const Value& value) {
  const char* block = nullptr;
  std::size_t bytes = 0;
  if (const ValueMap* map = value.ifMap(); map && !map->empty()) {
    block = reinterpret_cast<const char*>(&*map->begin());
    bytes = map->size() * sizeof(ValueMap::Entry);
  } else if (const ValueList* list = value.ifList(); list && !list->empty()) {
    block = reinterpret_cast<const char*>(list->data());
    bytes = list->size() * sizeof(Value);
  }
  for (std::size_t offset = 0; offset < std::min<std::size_t>(bytes, 512); offset += 64) {
    __builtin_prefetch(block + offset);
  }
}

constexpr std::size_t kPrefetchDistance = 4;

// Upper bound of the canonical size when no escapes are needed, to size the output once.
std::size_t estimateSize(const Value& value, std::size_t depth) {
  if (depth > kMaxJsonDepth) return 0;  // the writer reports this
  switch (value.type()) {
    case Value::Type::String:
      return value.asString().size() + 2;
    case Value::Type::List: {
      const ValueList& list = value.asList();
      std::size_t size = 2;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i + kPrefetchDistance < list.size()) prefetchChildren(list[i + kPrefetchDistance]);
        size += estimateSize(list[i], depth + 1) + 1;
      }
      return size;
    }
    case Value::Type::Map: {
      std::size_t size = 2;
      for (const auto& [key, child] : value.asMap()) prefetchChildren(child);
      for (const auto& [key, child] : value.asMap()) {
        size += key.size() + 4 + estimateSize(child, depth + 1);
      }
      return size;
    }
    default:
      return 24;
  }
}

// Writes one value; `_scratch` is a stack of key slots shared by all nesting levels so that
// sorting the keys of an object allocates nothing once it has grown.
class CanonicalWriter {
 public:
  explicit CanonicalWriter(std::string& out) : _out(out) {}

  void write(const Value& value, std::size_t depth) {
    switch (value.type()) {
      case Value::Type::Null:
        _out.append("null");
        return;
      case Value::Type::Bool:
        _out.append(value.asBool() ? "true" : "false");
        return;
      case Value::Type::Int:
        appendInt(_out, value.asInt());
        return;
      case Value::Type::Double:
        appendDouble(_out, value.asDouble());
        return;
      case Value::Type::String:
        appendQuoted(_out, value.asString());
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

 private:
  static void _checkDepth(std::size_t depth) {
    if (depth > kMaxJsonDepth) throw Failure::format("JSON nesting too deep");
  }

  void _writeList(const ValueList& list, std::size_t depth) {
    _checkDepth(depth);
    _out.push_back('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i != 0) _out.push_back(',');
      if (i + kPrefetchDistance < list.size()) prefetchChildren(list[i + kPrefetchDistance]);
      write(list[i], depth);
    }
    _out.push_back(']');
  }

  void _writeMap(const ValueMap& map, std::size_t depth) {
    _checkDepth(depth);
    const std::size_t base = _scratch.size();
    bool reordered = false;
    for (const auto& [key, child] : map) {
      prefetchChildren(child);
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
    _out.push_back('{');
    // Indices, not iterators: nested objects push onto the same vector and may reallocate it.
    for (std::size_t i = base; i < base + map.size(); ++i) {
      if (i != base) _out.push_back(',');
      appendQuoted(_out, _scratch[i].key);
      _out.push_back(':');
      write(*_scratch[i].value, depth);
    }
    _out.push_back('}');
    _scratch.resize(base);
  }

  std::string& _out;
  std::vector<SortedEntry> _scratch;
};

}  // namespace

Value parseJson(std::string_view text) {
  thread_local std::unique_ptr<dom::parser> cached;
  dom::parser& parser = threadParser(cached);
  struct Release {
    std::unique_ptr<dom::parser>& slot;
    ~Release() {
      if (slot && slot->capacity() > kRetainedParserCapacity) slot.reset();
    }
  } release{cached};
  // The copying overload adds the padding simdjson reads past the end of the input.
  dom::element root;
  if (parser.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) invalidJson();
  return toValue(root, 0);
}

std::string canonical(const Value& value) {
  std::string out;
  appendCanonical(out, value);
  return out;
}

void appendCanonical(std::string& out, const Value& value) {
  out.reserve(out.size() + estimateSize(value, 0));
  CanonicalWriter(out).write(value, 0);
}

ValueMap object(const Value& value) {
  const ValueMap* map = value.ifMap();
  if (!map) throw Failure::format("Expected a JSON object");
  return *map;
}

}  // namespace pelmora
