// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "app/models/revision.h"
#include "app/models/revision_facts.h"

namespace pelmora {

// An append-only sequence of revisions, each with its RevisionFacts, stored in fixed-size chunks
// grouped into fixed-size blocks, both shared between copies. Copying a sequence copies one
// pointer per block (one per kBlockSize revisions); appending to a copy copies at most the block
// and the chunk it shares at its end, so the cost of a copy and an append hardly depends on the
// length. Blocks and chunks are never changed while shared, so sequences that share them may be
// used on different threads; one sequence object follows the rules of a standard container.
class RevisionSequence {
 public:
  static constexpr std::size_t kChunkSize = 256;
  static constexpr std::size_t kChunksPerBlock = 64;
  static constexpr std::size_t kBlockSize = kChunkSize * kChunksPerBlock;

  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = RevisionPtr;
    using difference_type = std::ptrdiff_t;
    using pointer = const RevisionPtr*;
    using reference = const RevisionPtr&;

    Iterator() = default;
    Iterator(const RevisionSequence* sequence, std::size_t index)
        : _sequence(sequence), _index(index) {}
    reference operator*() const { return (*_sequence)[_index]; }
    pointer operator->() const { return &(*_sequence)[_index]; }
    reference operator[](difference_type n) const { return *(*this + n); }
    Iterator& operator++() {
      ++_index;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++_index;
      return before;
    }
    Iterator& operator--() {
      --_index;
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --_index;
      return before;
    }
    Iterator& operator+=(difference_type n) {
      _index = static_cast<std::size_t>(static_cast<difference_type>(_index) + n);
      return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a._index) - static_cast<difference_type>(b._index);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a._index == b._index; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a._index <=> b._index; }

   private:
    const RevisionSequence* _sequence = nullptr;
    std::size_t _index = 0;
  };

  std::size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  const RevisionPtr& operator[](std::size_t i) const { return _chunk(i).revisions[i % kChunkSize]; }
  const RevisionFacts& facts(std::size_t i) const { return _chunk(i).facts[i % kChunkSize]; }
  const RevisionPtr& front() const { return (*this)[0]; }
  const RevisionPtr& back() const { return (*this)[_size - 1]; }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, _size}; }

  // Appends `revision` (not null) and its facts; copies the last block and chunk first when
  // another sequence shares them.
  void push_back(RevisionPtr revision);
  // Makes room for `n` revisions in all without further growth of the block list.
  void reserve(std::size_t n) { _blocks.reserve((n + kBlockSize - 1) / kBlockSize); }

 private:
  struct Chunk {
    std::vector<RevisionPtr> revisions;
    std::vector<RevisionFacts> facts;
  };
  using Block = std::vector<std::shared_ptr<Chunk>>;

  const Chunk& _chunk(std::size_t i) const {
    return *(*_blocks[i / kBlockSize])[i / kChunkSize % kChunksPerBlock];
  }

  std::vector<std::shared_ptr<Block>> _blocks;
  std::size_t _size = 0;
};

}  // namespace pelmora
