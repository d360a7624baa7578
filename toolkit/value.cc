// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/value.h"

#include <iterator>
#include <stdexcept>

namespace pelmora {

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
  reserve(entries.size());
  for (const auto& e : entries) set(e.first, e.second);
}

ValueMap::ValueMap(const ValueMap& other)
    : _entries(other._entries),
      _slots(other._slots ? std::make_unique<std::vector<std::uint32_t>>(*other._slots) : nullptr) {
}

ValueMap& ValueMap::operator=(const ValueMap& other) {
  if (this != &other) *this = ValueMap(other);
  return *this;
}

namespace {

constexpr std::size_t kScanLimit = 16;

std::size_t hashKey(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

}  // namespace

std::size_t ValueMap::_findIndexed(std::string_view key) const {
  const std::vector<std::uint32_t>& slots = *_slots;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hashKey(key) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots[at];
    if (slot == 0) return npos;
    if (_entries[slot - 1].first == key) return slot - 1;
  }
}

const Value& ValueMap::at(std::string_view key) const {
  if (const Value* v = find(key)) return *v;
  throw std::out_of_range("ValueMap: no such key");
}

Value& ValueMap::operator[](std::string_view key) {
  auto i = _find(key);
  if (i != npos) return _entries[i].second;
  _entries.emplace_back(std::string(key), Value());
  _indexEntry(_entries.size() - 1);
  return _entries.back().second;
}

void ValueMap::set(std::string key, Value value) {
  auto i = _find(key);
  if (i != npos) {
    _entries[i].second = std::move(value);
    return;
  }
  _entries.emplace_back(std::move(key), std::move(value));
  _indexEntry(_entries.size() - 1);
}

void ValueMap::assignDistinct(Entry* first, Entry* last) {
  _entries.assign(std::make_move_iterator(first), std::make_move_iterator(last));
  _reindex();
}

void ValueMap::assignDistinct(std::vector<Entry>&& entries) {
  _entries = std::move(entries);
  _reindex();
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
  _slots.reset();
}

void ValueMap::reserve(std::size_t n) {
  _entries.reserve(n);
}

void ValueMap::_indexEntry(std::size_t i) {
  if (!_slots && _entries.size() <= kScanLimit) return;
  if (!_slots || _entries.size() * 2 > _slots->size()) {
    _reindex();
    return;
  }
  std::vector<std::uint32_t>& slots = *_slots;
  const std::size_t mask = slots.size() - 1;
  std::size_t at = hashKey(_entries[i].first) & mask;
  while (slots[at] != 0) at = (at + 1) & mask;
  slots[at] = static_cast<std::uint32_t>(i + 1);
}

void ValueMap::_reindex() {
  if (_entries.size() <= kScanLimit) {
    _slots.reset();
    return;
  }
  std::size_t capacity = 16;
  while (capacity < _entries.size() * 4) capacity *= 2;
  if (!_slots) _slots = std::make_unique<std::vector<std::uint32_t>>();
  std::vector<std::uint32_t>& slots = *_slots;
  slots.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    std::size_t at = hashKey(_entries[i].first) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = static_cast<std::uint32_t>(i + 1);
  }
}

bool operator==(const ValueMap& a, const ValueMap& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a._entries) {
    const Value* other = b.find(key);
    if (!other || !(*other == value)) return false;
  }
  return true;
}

}  // namespace pelmora
