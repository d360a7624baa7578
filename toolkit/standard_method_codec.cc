// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/standard_method_codec.h"

#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "toolkit/failure.h"

namespace pelmora {

namespace {

enum Tag : std::uint8_t {
  TagNull = 0x00,
  TagTrue = 0x01,
  TagFalse = 0x02,
  TagInt = 0x03,
  TagDouble = 0x04,
  TagString = 0x05,
  TagBytes = 0x06,
  TagList = 0x07,
  TagMap = 0x08,
};

enum EnvelopeTag : std::uint8_t { EnvelopeSuccess = 0x00, EnvelopeError = 0x01 };

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. NUL is a character.
bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    p += extra + 1;
  }
  return true;
}

class Writer {
 public:
  Bytes out;

  void byte(std::uint8_t b) { out.push_back(b); }

  void size(std::uint64_t n) {
    while (n >= 0x80) {
      out.push_back(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(n));
  }

  void fixed64(std::uint64_t bits) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }

  void text(std::string_view s) {
    if (!isValidUtf8(s)) throw Failure::format("Channel message text is not valid UTF-8");
    size(s.size());
    out.insert(out.end(), s.begin(), s.end());
  }

  void value(const Value& v, int depth) {
    switch (v.type()) {
      case Value::Type::Null:
        byte(TagNull);
        return;
      case Value::Type::Bool:
        byte(v.asBool() ? TagTrue : TagFalse);
        return;
      case Value::Type::Int:
        byte(TagInt);
        fixed64(static_cast<std::uint64_t>(v.asInt()));
        return;
      case Value::Type::Double:
        byte(TagDouble);
        fixed64(std::bit_cast<std::uint64_t>(v.asDouble()));
        return;
      case Value::Type::String:
        byte(TagString);
        text(v.asString());
        return;
      case Value::Type::Bytes: {
        const Bytes& b = v.asBytes();
        byte(TagBytes);
        size(b.size());
        out.insert(out.end(), b.begin(), b.end());
        return;
      }
      case Value::Type::List:
        enter(depth);
        byte(TagList);
        size(v.asList().size());
        for (const Value& item : v.asList()) value(item, depth + 1);
        return;
      case Value::Type::Map:
        enter(depth);
        byte(TagMap);
        size(v.asMap().size());
        for (const auto& [key, item] : v.asMap()) {
          text(key);
          value(item, depth + 1);
        }
        return;
    }
  }

 private:
  static void enter(int depth) {
    if (depth >= StandardMethodCodec::maxDepth) {
      throw Failure::format("Channel message nests too deeply");
    }
  }
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

  std::size_t remaining() const { return _bytes.size() - _pos; }
  bool atEnd() const { return _pos == _bytes.size(); }

  void expectEnd() const {
    if (!atEnd()) throw Failure::format("Channel message has trailing bytes");
  }

  std::uint8_t byte() {
    need(1);
    return _bytes[_pos++];
  }

  // Unsigned LEB128 in its shortest form, at most 64 bits.
  std::uint64_t size() {
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
      std::uint8_t b = byte();
      if (shift == 63 && b > 1) throw Failure::format("Channel message size is too large");
      n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        if (b == 0 && shift > 0) throw Failure::format("Channel message size is not minimal");
        return n;
      }
    }
  }

  // A size that announces at least `unit` bytes per element must fit in what is left.
  std::size_t boundedSize(std::size_t unit) {
    std::uint64_t n = size();
    if (n > remaining() / unit) throw Failure::format("Channel message is truncated");
    return static_cast<std::size_t>(n);
  }

  std::uint64_t fixed64() {
    need(8);
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(_bytes[_pos + i]) << (8 * i);
    _pos += 8;
    return bits;
  }

  std::string text() {
    std::size_t n = boundedSize(1);
    std::string s(reinterpret_cast<const char*>(_bytes.data() + _pos), n);
    _pos += n;
    if (!isValidUtf8(s)) throw Failure::format("Channel message text is not valid UTF-8");
    return s;
  }

  Value value(int depth) {
    switch (byte()) {
      case TagNull:
        return {};
      case TagTrue:
        return true;
      case TagFalse:
        return false;
      case TagInt:
        return static_cast<long long>(static_cast<std::int64_t>(fixed64()));
      case TagDouble:
        return std::bit_cast<double>(fixed64());
      case TagString:
        return text();
      case TagBytes: {
        std::size_t n = boundedSize(1);
        Bytes b(_bytes.begin() + static_cast<std::ptrdiff_t>(_pos),
                _bytes.begin() + static_cast<std::ptrdiff_t>(_pos + n));
        _pos += n;
        return b;
      }
      case TagList: {
        enter(depth);
        // Every element takes at least one byte. Growing as elements arrive keeps memory
        // proportional to what was actually decoded.
        std::size_t n = boundedSize(1);
        ValueList list;
        for (std::size_t i = 0; i < n; ++i) list.push_back(value(depth + 1));
        return list;
      }
      case TagMap: {
        enter(depth);
        std::size_t n = boundedSize(2);  // a key size and a value type at the least
        ValueMap map;
        for (std::size_t i = 0; i < n; ++i) {
          std::string key = text();
          if (map.contains(key)) throw Failure::format("Channel message repeats a map key");
          Value item = value(depth + 1);
          map.set(std::move(key), std::move(item));
        }
        return map;
      }
      default:
        throw Failure::format("Channel message has an unknown value type");
    }
  }

 private:
  void need(std::size_t n) const {
    if (remaining() < n) throw Failure::format("Channel message is truncated");
  }
  static void enter(int depth) {
    if (depth >= StandardMethodCodec::maxDepth) {
      throw Failure::format("Channel message nests too deeply");
    }
  }

  std::span<const std::uint8_t> _bytes;
  std::size_t _pos = 0;
};

}  // namespace

Bytes StandardMethodCodec::encodeValue(const Value& value) {
  Writer w;
  w.value(value, 0);
  return std::move(w.out);
}

Value StandardMethodCodec::decodeValue(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  Value v = r.value(0);
  r.expectEnd();
  return v;
}

Bytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
  Writer w;
  w.byte(TagString);
  w.text(call.method);
  w.value(call.arguments, 0);
  return std::move(w.out);
}

MethodCall StandardMethodCodec::decodeMethodCall(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  if (r.byte() != TagString) throw Failure::format("Channel message has no method name");
  MethodCall call;
  call.method = r.text();
  call.arguments = r.value(0);
  r.expectEnd();
  return call;
}

Bytes StandardMethodCodec::encodeSuccessEnvelope(const Value& value) {
  Writer w;
  w.byte(EnvelopeSuccess);
  w.value(value, 0);
  return std::move(w.out);
}

Bytes StandardMethodCodec::encodeErrorEnvelope(const MethodError& error) {
  Writer w;
  w.byte(EnvelopeError);
  w.byte(TagString);
  w.text(error.code);
  if (error.message) {
    w.byte(TagString);
    w.text(*error.message);
  } else {
    w.byte(TagNull);
  }
  w.value(error.details, 0);
  return std::move(w.out);
}

MethodResult StandardMethodCodec::decodeEnvelope(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return MethodResult::notImplemented();
  Reader r(bytes);
  switch (r.byte()) {
    case EnvelopeSuccess: {
      Value v = r.value(0);
      r.expectEnd();
      return MethodResult::success(std::move(v));
    }
    case EnvelopeError: {
      MethodError error;
      if (r.byte() != TagString) throw Failure::format("Channel error has no code");
      error.code = r.text();
      switch (r.byte()) {
        case TagNull:
          break;
        case TagString:
          error.message = r.text();
          break;
        default:
          throw Failure::format("Channel error message is not text");
      }
      error.details = r.value(0);
      r.expectEnd();
      return MethodResult::error(std::move(error));
    }
    default:
      throw Failure::format("Channel message has an unknown envelope");
  }
}

}  // namespace pelmora
