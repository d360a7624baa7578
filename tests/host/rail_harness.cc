// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/host/rail_harness.h"

pelmora::AppContext* gContext = nullptr;

// Called by the stand-in application library, which the engine loads with dlopen; the test
// executable exports it for that.
extern "C" __attribute__((visibility("default"))) void host_test_app_started(
    pelmora::AppContext* context) {
  gContext = context;
}
