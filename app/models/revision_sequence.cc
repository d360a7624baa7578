// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/revision_sequence.h"

#include <atomic>

namespace pelmora {

void RevisionSequence::push_back(RevisionPtr revision) {
  if (_size % kChunkSize == 0) {
    _chunks.push_back(std::make_shared<Chunk>());
    _chunks.back()->reserve(kChunkSize);
  } else if (_chunks.back().use_count() != 1) {
    auto own = std::make_shared<Chunk>();
    own->reserve(kChunkSize);
    own->assign(_chunks.back()->begin(), _chunks.back()->end());
    _chunks.back() = std::move(own);
  } else {
    // The last other owner may just have let go on another thread; its reads of the chunk
    // happen before the writes below.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  _chunks.back()->push_back(std::move(revision));
  ++_size;
}

}  // namespace pelmora
