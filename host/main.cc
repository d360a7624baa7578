// SPDX-License-Identifier: GPL-3.0-or-later
#include <glib-object.h>

#include <memory>

#include "host/my_application.h"
#include "toolkit/glib_handles.h"

int main(int argc, char** argv) {
  pelmora::ObjectPtr<MyApplication> application(my_application_new());
  return g_application_run(G_APPLICATION(application.get()), argc, argv);
}
