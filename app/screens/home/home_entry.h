// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "app/models/revision.h"
#include "toolkit/value.h"

namespace pelmora {

// One entry as the home screen lists it. `revision` is the entry's current revision (a deletion
// when another device deleted what this one edited); `shown` is the revision whose data the card
// shows: the current one, or for such a conflicted deletion the first head that has data. Both
// are shared, immutable revisions of the notebook the listing was made from. Main thread only.
struct HomeEntry {
  RevisionPtr revision;
  RevisionPtr shown;
  bool conflicted = false;

  const std::string& key() const { return revision->key(); }
  // The data map the card shows (never a deletion).
  const ValueMap& data() const { return shown->data().asMap(); }
};

}  // namespace pelmora
