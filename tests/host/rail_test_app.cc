// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the application library: it hands its context to the test executable, which
// then plays the application's side of the channels.
#include "toolkit/app_context.h"

extern "C" void host_test_app_started(pelmora::AppContext* context);

extern "C" void pelmora_app_main(pelmora::AppContext* context) {
  host_test_app_started(context);
}
