// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/revision_sequence.h"

#include <atomic>

namespace pelmora {
namespace {

// `shared` made this sequence's own: copied when another owner holds it too.
template <class T>
T& own(std::shared_ptr<T>& shared) {
  if (shared.use_count() != 1) {
    shared = std::make_shared<T>(*shared);
  } else {
    // The last other owner may just have let go on another thread; its reads happen before
    // this thread's writes.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *shared;
}

}  // namespace

void RevisionSequence::push_back(RevisionPtr revision) {
  const RevisionFacts facts = RevisionFacts::of(*revision);
  if (_size % kBlockSize == 0) {
    _blocks.push_back(std::make_shared<Block>());
    _blocks.back()->reserve(kChunksPerBlock);
  }
  Block& block = own(_blocks.back());
  if (_size % kChunkSize == 0) {
    block.push_back(std::make_shared<Chunk>());
    block.back()->revisions.reserve(kChunkSize);
    block.back()->facts.reserve(kChunkSize);
  }
  Chunk& chunk = own(block.back());
  // A copied chunk has only the room its elements need.
  chunk.revisions.reserve(kChunkSize);
  chunk.facts.reserve(kChunkSize);
  chunk.revisions.push_back(std::move(revision));
  chunk.facts.push_back(facts);
  ++_size;
}

}  // namespace pelmora
