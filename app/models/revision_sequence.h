// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "app/models/revision.h"

namespace pelmora {

// An append-only sequence of revisions stored in fixed-size chunks that copies share. Copying a
// sequence copies one pointer per chunk; appending to a copy copies at most the one chunk it
// shares at its end. Chunks are never changed while shared, so sequences that share them may be
// used on different threads; one sequence object follows the rules of a standard container.
class RevisionSequence {
 public:
  static constexpr std::size_t kChunkSize = 256;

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
  const RevisionPtr& operator[](std::size_t i) const {
    return (*_chunks[i / kChunkSize])[i % kChunkSize];
  }
  const RevisionPtr& front() const { return (*this)[0]; }
  const RevisionPtr& back() const { return (*this)[_size - 1]; }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, _size}; }

  // Appends `revision`; copies the last chunk first when another sequence shares it.
  void push_back(RevisionPtr revision);
  // Makes room for `n` revisions in all without further growth of the chunk list.
  void reserve(std::size_t n) { _chunks.reserve((n + kChunkSize - 1) / kChunkSize); }

 private:
  using Chunk = std::vector<RevisionPtr>;
  std::vector<std::shared_ptr<Chunk>> _chunks;
  std::size_t _size = 0;
};

}  // namespace pelmora
