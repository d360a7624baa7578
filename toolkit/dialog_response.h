// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <glib-object.h>

#include "toolkit/task.h"

namespace pelmora {

// Waits for the "response" signal of a GtkDialog or GtkNativeDialog that the caller shows, and
// gives the response id. The caller keeps a reference to the dialog until the task completes.
// Resumes from the main loop, never inside the signal emission. Main thread only.
class DialogResponse {
 public:
  static Task<int> wait(GObject* dialog);
};

}  // namespace pelmora
