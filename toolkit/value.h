// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pelmora {

class Value;

using Bytes = std::vector<std::uint8_t>;
using ValueList = std::vector<Value>;

// A string-keyed map that keeps its keys in insertion order. Setting an existing key replaces its
// value in place (the key keeps its position). Lookups are O(1) on average; erasing is O(n).
class ValueMap {
 public:
  using Entry = std::pair<std::string, Value>;

  ValueMap() = default;
  ValueMap(std::initializer_list<Entry> entries);
  ValueMap(const ValueMap& other);
  ValueMap(ValueMap&& other) noexcept = default;
  ValueMap& operator=(const ValueMap& other);
  ValueMap& operator=(ValueMap&& other) noexcept = default;
  ~ValueMap() = default;

  // Defined below, once Value is complete (clang insists).
  std::size_t size() const;
  bool empty() const;
  bool contains(std::string_view key) const { return _find(key) != npos; }

  // Returns nullptr when the key is absent.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Throws std::out_of_range when the key is absent.
  const Value& at(std::string_view key) const;
  // Inserts null at the end when the key is absent.
  Value& operator[](std::string_view key);

  void set(std::string key, Value value);
  // Replaces the content with the entries of [first, last), moved from, in their order. Their
  // keys must be distinct, which is not checked: a reader that saw them sorted knows it.
  void assignDistinct(Entry* first, Entry* last);
  // The same, taking over `entries` (no copy of the entry array).
  void assignDistinct(std::vector<Entry>&& entries);
  bool erase(std::string_view key);
  void clear();
  void reserve(std::size_t n);

  auto begin() const { return _entries.begin(); }
  auto end() const { return _entries.end(); }
  auto begin() { return _entries.begin(); }
  auto end() { return _entries.end(); }

  // Same keys with equal values; the order of the keys does not matter.
  friend bool operator==(const ValueMap& a, const ValueMap& b);

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Small maps are scanned inline (defined below): most lookups are misses on a record of a few
  // keys, and a length check settles nearly all of them without a call.
  std::size_t _find(std::string_view key) const;
  std::size_t _findIndexed(std::string_view key) const;
  void _reindex();

  void _indexEntry(std::size_t i);

  std::vector<Entry> _entries;
  // Open-addressing index into _entries (entry number + 1; 0 is free), built only once a map
  // has more than sixteen keys: most maps are small, and a scan beats hashing there. Held by one
  // pointer, so that a map, and with it every Value, stays small.
  std::unique_ptr<std::vector<std::uint32_t>> _slots;
};

// One value type for JSON data and channel messages. Copies are deep; values never share state,
// so a copy may be handed to another thread.
class Value {
 public:
  enum class Type { Null, Bool, Int, Double, String, Bytes, List, Map };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : _data(b) {}
  Value(int i) : _data(static_cast<std::int64_t>(i)) {}
  Value(long i) : _data(static_cast<std::int64_t>(i)) {}
  Value(long long i) : _data(static_cast<std::int64_t>(i)) {}
  Value(unsigned i) : _data(static_cast<std::int64_t>(i)) {}
  Value(double d) : _data(d) {}
  Value(const char* s) : _data(std::string(s)) {}
  Value(std::string s) : _data(std::move(s)) {}
  Value(std::string_view s) : _data(std::string(s)) {}
  Value(Bytes b) : _data(std::move(b)) {}
  Value(ValueList l) : _data(std::move(l)) {}
  Value(ValueMap m) : _data(std::move(m)) {}

  Type type() const { return static_cast<Type>(_data.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInt() const { return type() == Type::Int; }
  bool isDouble() const { return type() == Type::Double; }
  bool isNumber() const { return isInt() || isDouble(); }
  bool isString() const { return type() == Type::String; }
  bool isBytes() const { return type() == Type::Bytes; }
  bool isList() const { return type() == Type::List; }
  bool isMap() const { return type() == Type::Map; }

  // Typed access; throws std::bad_variant_access on a type mismatch.
  bool asBool() const { return std::get<bool>(_data); }
  std::int64_t asInt() const { return std::get<std::int64_t>(_data); }
  double asDouble() const { return std::get<double>(_data); }
  const std::string& asString() const { return std::get<std::string>(_data); }
  std::string& asString() { return std::get<std::string>(_data); }
  const Bytes& asBytes() const { return std::get<Bytes>(_data); }
  Bytes& asBytes() { return std::get<Bytes>(_data); }
  const ValueList& asList() const { return std::get<ValueList>(_data); }
  ValueList& asList() { return std::get<ValueList>(_data); }
  const ValueMap& asMap() const { return std::get<ValueMap>(_data); }
  ValueMap& asMap() { return std::get<ValueMap>(_data); }

  // Non-throwing access: nullptr when the value has another type.
  const std::string* ifString() const { return std::get_if<std::string>(&_data); }
  const ValueList* ifList() const { return std::get_if<ValueList>(&_data); }
  const ValueMap* ifMap() const { return std::get_if<ValueMap>(&_data); }
  const bool* ifBool() const { return std::get_if<bool>(&_data); }
  const std::int64_t* ifInt() const { return std::get_if<std::int64_t>(&_data); }
  const double* ifDouble() const { return std::get_if<double>(&_data); }
  const Bytes* ifBytes() const { return std::get_if<Bytes>(&_data); }

  // Map member lookup; nullptr when this is not a map or the key is absent.
  const Value* get(std::string_view key) const;

  // Equal types and equal contents; an int never equals a double. Maps compare as ValueMap does.
  friend bool operator==(const Value& a, const Value& b) { return a._data == b._data; }

 private:
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Bytes, ValueList, ValueMap>
      _data;
};

inline std::size_t ValueMap::size() const {
  return _entries.size();
}
inline bool ValueMap::empty() const {
  return _entries.empty();
}
inline std::size_t ValueMap::_find(std::string_view key) const {
  if (_slots) return _findIndexed(key);
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    const std::string& candidate = _entries[i].first;
    if (candidate.size() == key.size() &&
        (key.empty() || (candidate[0] == key[0] && candidate.compare(key) == 0)))
      return i;
  }
  return npos;
}
inline const Value* ValueMap::find(std::string_view key) const {
  const std::size_t i = _find(key);
  return i == npos ? nullptr : &_entries[i].second;
}
inline Value* ValueMap::find(std::string_view key) {
  const std::size_t i = _find(key);
  return i == npos ? nullptr : &_entries[i].second;
}
inline const Value* Value::get(std::string_view key) const {
  const ValueMap* m = ifMap();
  return m ? m->find(key) : nullptr;
}

inline const char* typeName(Value::Type t) {
  switch (t) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return "bool";
    case Value::Type::Int:
      return "int";
    case Value::Type::Double:
      return "double";
    case Value::Type::String:
      return "string";
    case Value::Type::Bytes:
      return "bytes";
    case Value::Type::List:
      return "list";
    case Value::Type::Map:
      return "map";
  }
  return "?";
}

}  // namespace pelmora
