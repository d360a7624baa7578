// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/task.h"

namespace pelmora {

// A screen that may hold unsaved work: before it is closed to show another entry, it is asked to
// save or to ask the user. Implemented by the editor screens next to their widget base class.
class LeavableScreen {
 public:
  virtual ~LeavableScreen() = default;
  // True when the screen may be closed now; false keeps it open. The screen may be destroyed
  // right after the task completes. Main thread only.
  virtual Task<bool> prepareToLeave() = 0;
};

}  // namespace pelmora
