// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the application library; the engine calls it once the main view is realised.
extern "C" __attribute__((visibility("default"))) int pelmora_app_main(int, char**) { return 0; }
