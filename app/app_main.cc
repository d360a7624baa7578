// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the application library; the engine calls it once the main view is realised.
#include <gtkmm/main.h>

#include <memory>

#include "app/app_startup.h"
#include "toolkit/app_context.h"

namespace {

std::unique_ptr<pelmora::AppStartup> startup;

pelmora::Task<pelmora::ExitResponse> allowExit() {
  co_return pelmora::ExitResponse::Exit;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void pelmora_app_main(
    pelmora::AppContext* context) {
  // The host initialised GTK through the C API; gtkmm's wrappers need registering once.
  Gtk::Main::init_gtkmm_internals();
  startup = std::make_unique<pelmora::AppStartup>(*context);
  context->setExitRequestHandler(allowExit);
  pelmora::detach(startup->run());
}
