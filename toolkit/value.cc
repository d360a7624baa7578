// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/value.h"

#include <stdexcept>

namespace pelmora {

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
  reserve(entries.size());
  for (const auto& e : entries) set(e.first, e.second);
}

std::size_t ValueMap::_find(std::string_view key) const {
  auto it = _index.find(key);
  return it == _index.end() ? npos : it->second;
}

const Value* ValueMap::find(std::string_view key) const {
  auto i = _find(key);
  return i == npos ? nullptr : &_entries[i].second;
}

Value* ValueMap::find(std::string_view key) {
  auto i = _find(key);
  return i == npos ? nullptr : &_entries[i].second;
}

const Value& ValueMap::at(std::string_view key) const {
  if (const Value* v = find(key)) return *v;
  throw std::out_of_range("ValueMap: no such key");
}

Value& ValueMap::operator[](std::string_view key) {
  auto i = _find(key);
  if (i != npos) return _entries[i].second;
  _index.emplace(std::string(key), _entries.size());
  _entries.emplace_back(std::string(key), Value());
  return _entries.back().second;
}

void ValueMap::set(std::string key, Value value) {
  auto i = _find(key);
  if (i != npos) {
    _entries[i].second = std::move(value);
    return;
  }
  _index.emplace(key, _entries.size());
  _entries.emplace_back(std::move(key), std::move(value));
}

bool ValueMap::erase(std::string_view key) {
  auto i = _find(key);
  if (i == npos) return false;
  _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(i));
  _reindex();
  return true;
}

void ValueMap::clear() {
  _entries.clear();
  _index.clear();
}

void ValueMap::reserve(std::size_t n) {
  _entries.reserve(n);
  _index.reserve(n);
}

void ValueMap::_reindex() {
  _index.clear();
  for (std::size_t i = 0; i < _entries.size(); ++i) _index.emplace(_entries[i].first, i);
}

bool operator==(const ValueMap& a, const ValueMap& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a._entries) {
    const Value* other = b.find(key);
    if (!other || !(*other == value)) return false;
  }
  return true;
}

const Value* Value::get(std::string_view key) const {
  const ValueMap* m = ifMap();
  return m ? m->find(key) : nullptr;
}

}  // namespace pelmora
