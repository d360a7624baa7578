// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/window.h>

#include <memory>

#include "app/screens/pelmora_app.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"

namespace pelmora::testing {

// A ShellFixture whose tests show a PelmoraApp as the root of a real window. The window goes
// first, then the app, after each test.
class AppWindowFixture : public ShellFixture {
 protected:
  void TearDown() override {
    window.reset();
    app.reset();
  }

  // The options of an app over the fixture's controller and clock, with the bundle's assets.
  PelmoraAppOptions appOptions() {
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.clock = &clock;
    options.assetsDir = PELMORA_BUNDLE_DIR "/data/assets";
    return options;
  }

  // Shows an app made with `options` in a new `width` × `height` window (in place of those
  // shown before) and runs the main loop until it is idle.
  void showApp(PelmoraAppOptions options, int width, int height) {
    app = std::make_unique<PelmoraApp>(std::move(options));
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(width, height);
    window->add(*app);
    window->show_all();
    settle();
  }

  std::unique_ptr<PelmoraApp> app;
  std::unique_ptr<Gtk::Window> window;
};

}  // namespace pelmora::testing
