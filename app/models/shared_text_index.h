// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace pelmora {

// A hash map from text views to values, split into shards that copies share until one of them
// changes a shard (copy on write). An index of up to kSmallEntries entries is one shard of its
// own, without root or branches, because notebooks of a few revisions are made by the thousand. The
// shards hang from kBranches branches of kShardsPerBranch each under one root, shared alike:
// copying an index copies the root pointer, and a change copies the root, the branch and the shard
// it touches, a small part of the whole however large it is. Each shard is one open-addressing
// array of slots that hold the key's full hash next to the view and the value, so a lookup reads
// one slot and, only when the hashes match, the key's text, whose first kInlineText bytes the slot
// holds itself. Entries are never removed. The viewed texts must outlive every index that holds
// them. Shards are never changed while shared, so indexes that share them may be used on different
// threads; one index object follows the rules of a standard container.
template <class T>
class SharedTextIndex {
 public:
  // The most entries an index keeps in one shard of its own. A folder exchange decodes packets in
  // batches of a few dozen revisions, whose notebooks stay this small.
  static constexpr std::size_t kSmallEntries = 256;

  // The value of `key`, or nullptr.
  const T* find(std::string_view key) const {
    const std::uint64_t hash = _hash(key);
    if (_small) {
      const Slot& slot = _small->slots[_probe(*_small, key, hash)];
      return slot.used ? &slot.value : nullptr;
    }
    if (!_root) return nullptr;
    const auto& branch = (*_root)[_branchOf(hash)];
    if (!branch) return nullptr;
    const auto& shard = (*branch)[_shardOf(hash)];
    if (!shard) return nullptr;
    const Slot* slot = &shard->slots[_probe(*shard, key, hash)];
    return slot->used ? &slot->value : nullptr;
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // The value of `key` for changing, inserted as T() when absent. The reference stays valid until
  // the index next changes or is copied.
  T& operator[](std::string_view key) {
    const std::uint64_t hash = _hash(key);
    if (!_root && _size < kSmallEntries) return _place(_ownSmall(), key, hash).value;
    if (_small) _spread();
    return _place(_ownShard(_branchOf(hash), _shardOf(hash)), key, hash).value;
  }

  // Calls `visit(key, value)` for every entry, in no meaningful order.
  template <class Visit>
  void forEach(Visit&& visit) const {
    if (_small) {
      for (const Slot& slot : _small->slots) {
        if (slot.used) visit(std::string_view(slot.text, slot.length), slot.value);
      }
    }
    if (!_root) return;
    for (const auto& branch : *_root) {
      if (!branch) continue;
      for (const auto& shard : *branch) {
        if (!shard) continue;
        for (const Slot& slot : shard->slots) {
          if (slot.used) visit(std::string_view(slot.text, slot.length), slot.value);
        }
      }
    }
  }

  std::size_t size() const { return _size; }

  // Prepares room for about `n` entries in all (small indexes grow as they go).
  void reserve(std::size_t n) {
    const std::size_t shards = kBranches * kShardsPerBranch;
    if (n < shards * kFirstCapacity) return;
    if (_small) _spread();
    const std::size_t perShard = n / shards + 1;
    for (std::size_t b = 0; b < kBranches; ++b) {
      for (std::size_t i = 0; i < kShardsPerBranch; ++i) {
        Shard& shard = _ownShard(b, i);
        if (shard.slots.size() * 3 < perShard * 4) _grow(shard, _capacityFor(perShard));
      }
    }
  }

 private:
  static constexpr std::size_t kBranches = 64;
  static constexpr std::size_t kShardsPerBranch = 64;
  static constexpr std::size_t kFirstCapacity = 8;
  // Revision ids (36 bytes) and entry keys (37) fit whole.
  static constexpr std::size_t kInlineText = 40;
  struct Slot {
    std::uint64_t hash = 0;
    const char* text = nullptr;
    std::uint32_t length = 0;
    std::array<char, kInlineText> start{};
    bool used = false;
    T value{};
  };
  // A power-of-two number of slots, at most three quarters used.
  struct Shard {
    std::vector<Slot> slots;
    std::size_t count = 0;
  };

  static std::uint64_t _hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  // The top bits pick the branch and the shard; the slots inside use the low ones.
  static std::size_t _branchOf(std::uint64_t hash) { return (hash >> 58) % kBranches; }
  static std::size_t _shardOf(std::uint64_t hash) { return (hash >> 52) % kShardsPerBranch; }

  static std::size_t _capacityFor(std::size_t entries) {
    std::size_t capacity = kFirstCapacity;
    while (capacity * 3 < entries * 4) capacity *= 2;
    return capacity;
  }

  // The slot that holds `key`, or the free slot where it belongs.
  static std::size_t _probe(const Shard& shard, std::string_view key, std::uint64_t hash) {
    const std::size_t mask = shard.slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = shard.slots[at];
      if (!slot.used) return at;
      if (slot.hash == hash && slot.length == key.size() && _sameText(slot, key)) return at;
    }
  }

  static bool _sameText(const Slot& slot, std::string_view key) {
    const std::size_t inlined = std::min(key.size(), kInlineText);
    return std::memcmp(slot.start.data(), key.data(), inlined) == 0 &&
           std::memcmp(slot.text + inlined, key.data() + inlined, key.size() - inlined) == 0;
  }

  // The slot of `key` in `shard`, added (its value T()) when absent.
  Slot& _place(Shard& shard, std::string_view key, std::uint64_t hash) {
    std::size_t at = _probe(shard, key, hash);
    if (shard.slots[at].used) return shard.slots[at];
    if ((shard.count + 1) * 4 > shard.slots.size() * 3) {
      _grow(shard, shard.slots.size() * 2);
      at = _probe(shard, key, hash);
    }
    Slot& slot = shard.slots[at];
    slot.hash = hash;
    slot.text = key.data();
    slot.length = static_cast<std::uint32_t>(key.size());
    std::memcpy(slot.start.data(), key.data(), std::min(key.size(), kInlineText));
    slot.used = true;
    ++shard.count;
    ++_size;
    return slot;
  }

  // Moves the entries of the small shard into the branches, which hold them from then on.
  void _spread() {
    const std::shared_ptr<const Shard> small = std::move(_small);
    _size = 0;
    for (const Slot& slot : small->slots) {
      if (!slot.used) continue;
      const std::string_view key(slot.text, slot.length);
      _place(_ownShard(_branchOf(slot.hash), _shardOf(slot.hash)), key, slot.hash).value =
          slot.value;
    }
  }

  static void _grow(Shard& shard, std::size_t capacity) {
    std::vector<Slot> old = std::move(shard.slots);
    shard.slots = std::vector<Slot>(capacity);
    const std::size_t mask = capacity - 1;
    for (Slot& slot : old) {
      if (!slot.used) continue;
      std::size_t at = slot.hash & mask;
      while (shard.slots[at].used) at = (at + 1) & mask;
      shard.slots[at] = std::move(slot);
    }
  }

  using Branch = std::array<std::shared_ptr<Shard>, kShardsPerBranch>;
  using Root = std::array<std::shared_ptr<Branch>, kBranches>;

  // `shared` made this index's own: created when absent, copied when another index holds it.
  template <class Part>
  static Part& _own(std::shared_ptr<Part>& shared) {
    if (!shared) {
      shared = std::make_shared<Part>();
    } else if (shared.use_count() != 1) {
      shared = std::make_shared<Part>(*shared);
    } else {
      // The last other owner may just have let go on another thread; its reads happen before
      // this thread's writes.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *shared;
  }

  Shard& _ownSmall() {
    Shard& shard = _own(_small);
    if (shard.slots.empty()) shard.slots.resize(kFirstCapacity);
    return shard;
  }

  Shard& _ownShard(std::size_t branch, std::size_t index) {
    Shard& shard = _own(_own(_own(_root)[branch])[index]);
    if (shard.slots.empty()) shard.slots.resize(kFirstCapacity);
    return shard;
  }

  // One pointer, so that copying, moving and freeing an index (and the notebook that holds it)
  // costs the same however many branches are in use: small notebooks are made and merged by the
  // thousand during a folder exchange.
  std::shared_ptr<Root> _root;
  // The only shard while the index is small; null once the entries hang from the root.
  std::shared_ptr<Shard> _small;
  std::size_t _size = 0;
};

}  // namespace pelmora
