// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the application library; the engine calls it once the main view is realised.
#include <gtkmm/container.h>
#include <gtkmm/main.h>

#include "app/screens/placeholder_screen.h"
#include "toolkit/app_context.h"

namespace {

pelmora::Task<pelmora::ExitResponse> allowExit() {
  co_return pelmora::ExitResponse::Exit;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void pelmora_app_main(
    pelmora::AppContext* context) {
  // The host initialised GTK through the C API; gtkmm's wrappers need registering once.
  Gtk::Main::init_gtkmm_internals();
  for (const auto& view : context->views()) {
    if (view.id != pelmora::AppContext::mainViewId()) continue;
    Gtk::Container* container = Glib::wrap(GTK_CONTAINER(view.widget));
    auto* screen = Gtk::make_managed<pelmora::PlaceholderScreen>();
    screen->show();
    container->add(*screen);
  }
  context->setExitRequestHandler(allowExit);
}
