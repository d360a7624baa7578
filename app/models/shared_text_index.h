// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace pelmora {

// A hash map from text views to values, split into shards that copies share until one of them
// changes a shard (copy on write). Copying an index copies one pointer per shard; a change copies
// at most the one shard it touches. The viewed texts must outlive every index that holds them.
// Shards are never changed while shared, so indexes that share them may be used on different
// threads; one index object follows the rules of a standard container.
template <class T>
class SharedTextIndex {
 public:
  // The value of `key`, or nullptr.
  const T* find(std::string_view key) const {
    const std::size_t hash = _hash(key);
    const auto& shard = _shards[_shardOf(hash)];
    if (!shard) return nullptr;
    auto it = shard->find(key);
    return it == shard->end() ? nullptr : &it->second;
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // The value of `key` for changing, inserted as T() when absent.
  T& operator[](std::string_view key) { return (*_ownShard(_hash(key)))[key]; }

  // Calls `visit(key, value)` for every entry, in no meaningful order.
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const auto& shard : _shards) {
      if (!shard) continue;
      for (const auto& [key, value] : *shard) visit(key, value);
    }
  }

  std::size_t size() const {
    std::size_t total = 0;
    for (const auto& shard : _shards) total += shard ? shard->size() : 0;
    return total;
  }

  // Prepares room for about `n` entries in all (small indexes grow as they go).
  void reserve(std::size_t n) {
    if (n < kShards * 16) return;
    for (std::size_t i = 0; i < kShards; ++i) _ownShardAt(i)->reserve(n / kShards + 1);
  }

 private:
  static constexpr std::size_t kShards = 64;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Shard = std::unordered_map<std::string_view, T, Hash, std::equal_to<>>;

  static std::size_t _hash(std::string_view key) { return Hash{}(key); }
  // The top bits pick the shard; the map inside uses the low ones.
  static std::size_t _shardOf(std::size_t hash) { return (hash >> 58) % kShards; }

  Shard* _ownShard(std::size_t hash) { return _ownShardAt(_shardOf(hash)); }

  Shard* _ownShardAt(std::size_t index) {
    auto& shard = _shards[index];
    if (!shard) {
      shard = std::make_shared<Shard>();
    } else if (shard.use_count() != 1) {
      shard = std::make_shared<Shard>(*shard);
    } else {
      // The last other owner may just have let go on another thread; its reads of the shard
      // happen before this thread's writes.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return shard.get();
  }

  std::array<std::shared_ptr<Shard>, kShards> _shards;
};

}  // namespace pelmora
