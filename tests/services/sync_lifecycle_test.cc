// SPDX-License-Identifier: GPL-3.0-or-later
// The return to the foreground through the real path: the engine sends lifecycle messages to the
// bundle's application library, whose context hands them to the main window root, which asks the
// notes controller for an automatic sync. The application keeps time with the system clock, so
// the 15-second rule is waited out here rather than faked.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/services/temp_folder.h"
#include "tests/support/gui_test_support.h"
#include "toolkit/engine.h"
#include "toolkit/project.h"
#include "toolkit/view.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::pumpUntil;

// Lets the application run on its real clock until `limit`.
void runUntil(Clock::time_point limit) {
  pumpUntil([limit] { return Clock::now() >= limit; }, 1min);
}

class SyncLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(shared());
    for (const char* device : {"app", "other"}) {
      const testing::CliResult connected = on(device, {"connect", shared().string()});
      ASSERT_EQ(connected.status, 0) << connected.err;
    }
    publishOnOther("First from the other device");
    if (const char* kept = std::getenv("XDG_DATA_HOME")) keptDataHome = kept;
    ::setenv("XDG_DATA_HOME", (temp / "app").c_str(), 1);
  }

  void TearDown() override {
    if (window) gtk_widget_destroy(window);
    if (engine) {
      engine->dispose();
      engine.reset();
    }
    runUntil(Clock::now() + 100ms);
    if (keptDataHome) {
      ::setenv("XDG_DATA_HOME", keptDataHome->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  std::filesystem::path shared() const { return temp / "shared"; }
  testing::CliResult on(const std::string& device, const std::vector<std::string>& args) {
    return testing::runCli(args, {}, {"XDG_DATA_HOME=" + (temp / device).string()});
  }
  void publishOnOther(const std::string& title) {
    ASSERT_EQ(on("other", {"add", "--section", "note", "--title", title}).status, 0);
    const testing::CliResult synced = on("other", {"sync"});
    ASSERT_EQ(synced.status, 0) << synced.err;
  }
  // Whether the application's stored notebook holds an entry titled `title`.
  bool appHas(const std::string& title) const {
    const auto text =
        testing::slurp(temp / "app" / "app.tarvo.pelmora" / "pelmora" / "workspace.json");
    return text && text->find(title) != std::string::npos;
  }

  // The bundle's application in a hidden window, started by realising its main view.
  void startApp() {
    const std::filesystem::path bundle = PELMORA_BUNDLE_DIR;
    engine =
        Engine::create(Project(bundle / "lib" / "libpelmora_app.so", bundle / "data" / "assets"));
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    PelmoraView* view = engine->createView();
    gtk_widget_show(GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_realize(GTK_WIDGET(view));
  }
  void awayAndBack() {
    engine->sendLifecycleState(LifecycleState::Hidden);
    runUntil(Clock::now() + 50ms);
    engine->sendLifecycleState(LifecycleState::Resumed);
  }

  testing::TempFolder temp;
  std::optional<std::string> keptDataHome;
  std::shared_ptr<Engine> engine;
  GtkWidget* window = nullptr;
};

TEST_F(SyncLifecycleTest, ReturningToTheForegroundSyncsUnlessASyncJustSucceeded) {
  const Clock::time_point started = Clock::now();
  startApp();
  // The automatic sync at the end of the start-up load brings in the other device's note.
  ASSERT_TRUE(pumpUntil([&] { return appHas("First from the other device"); }, 60s));
  const Clock::time_point startupSync = Clock::now();

  publishOnOther("Second from the other device");
  awayAndBack();
  runUntil(Clock::now() + 2s);
  ASSERT_LT(Clock::now() - startupSync, 14s) << "the machine is too slow for this test's timing";
  EXPECT_FALSE(appHas("Second from the other device"))
      << "an automatic sync within 15 seconds of a successful one is skipped";

  // The fifteen seconds count from the end of the start-up pass, which publishes after the note
  // showed up here; slow builds (sanitizers) need the wider margin.
  runUntil(startupSync + 17s);
  EXPECT_FALSE(appHas("Second from the other device")) << "nothing else synced meanwhile";
  awayAndBack();
  EXPECT_TRUE(pumpUntil([&] { return appHas("Second from the other device"); }, 10s))
      << "coming back to the foreground synced";
  EXPECT_LT(Clock::now() - started, 44s) << "too late to tell this sync from the 45-second poll";
}

}  // namespace
}  // namespace pelmora
