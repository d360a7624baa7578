// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/main_context.h"

#include <glib.h>

#include <memory>

namespace pelmora {

void postToMainContext(std::function<void()> fn) {
  auto* owned = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace pelmora
