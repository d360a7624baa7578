// SPDX-License-Identifier: GPL-3.0-or-later
// The sync widgets on a real notes controller connected to a real folder: the progress of a
// running sync, the button's symbol, tooltip and state, the status line after a failed sync,
// and the turning icon.
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/services/directory_shared_folder.h"
#include "app/services/fs.h"
#include "app/services/notes_controller.h"
#include "app/widgets/sync_button.h"
#include "app/widgets/sync_icon.h"
#include "app/widgets/sync_progress_view.h"
#include "app/widgets/sync_status.h"
#include "tests/services/temp_folder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/gui_test_support.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::pumpUntil;
using testing::settle;
using testing::TempFolder;

class SyncWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  void start() {
    controller = std::make_unique<NotesController>(
        FileLocalStore(temp / "store", Fs::posix(), clock), clock);
    ASSERT_TRUE(blockOn(controller->initialize()));
  }
  void connect() {
    std::filesystem::create_directories(shared());
    ASSERT_TRUE(blockOn(controller->connect(std::make_shared<DirectorySharedFolder>(shared()))))
        << controller->error().value_or("");
  }
  // A sync that fails because the shared folder has gone away (it comes back with
  // restoreFolder()).
  void failSync() {
    std::filesystem::rename(shared(), temp / "away");
    ASSERT_FALSE(blockOn(controller->sync(false)));
    ASSERT_TRUE(controller->syncError().has_value());
  }
  void finishSync() {
    ASSERT_TRUE(pumpUntil([&] { return !controller->syncing(); }));
    settle();
  }
  void show(Gtk::Widget& widget) {
    box.pack_start(widget, false, false);
    window.add(box);
    window.show_all();
    settle();
  }
  void restoreFolder() { std::filesystem::rename(temp / "away", shared()); }
  std::filesystem::path shared() const { return temp / "shared"; }

  TempFolder temp;
  FakeClock clock;
  std::unique_ptr<NotesController> controller;
  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
};

TEST_F(SyncWidgetsTest, WithoutAConnectionOnlyTheButtonSaysSo) {
  SyncButton button(*controller, WindowLanguage("en"), clock);
  SyncStatus status(*controller, WindowLanguage("en"), clock, true, true);
  SyncProgressView progress(*controller, WindowLanguage("en"), clock, true);
  show(button);
  box.pack_start(status);
  box.pack_start(progress);
  window.show_all();
  settle();
  EXPECT_EQ(button.get_tooltip_text(), "Local on this device\nSync now");
  EXPECT_FALSE(status.get_visible());
  EXPECT_FALSE(progress.get_visible());
  EXPECT_EQ(progress.fullText(), "");
}

TEST_F(SyncWidgetsTest, AFailedSyncShowsTheProblemUntilTheNextRun) {
  connect();
  SyncButton button(*controller, WindowLanguage("en"), clock);
  SyncStatus details(*controller, WindowLanguage("en"), clock, true, false);
  SyncStatus brief(*controller, WindowLanguage("en"), clock, false, false);
  SyncStatus withProgress(*controller, WindowLanguage("en"), clock, false, true);
  SyncProgressView progress(*controller, WindowLanguage("en"), clock, false);
  show(button);
  for (Gtk::Widget* widget :
       std::initializer_list<Gtk::Widget*>{&details, &brief, &withProgress, &progress}) {
    box.pack_start(*widget, false, false);
  }
  window.show_all();
  settle();
  EXPECT_EQ(button.get_tooltip_text(), "Active connection: Files / folder\nSync now");

  failSync();
  settle();
  EXPECT_EQ(button.icon().iconName(), "dialog-warning-symbolic");
  EXPECT_EQ(button.get_tooltip_text(),
            "Active connection: Files / folder\nSync pending. You can keep editing locally.");
  EXPECT_TRUE(button.is_sensitive());
  EXPECT_TRUE(details.get_visible());
  EXPECT_EQ(details.pendingText().get_text(), "Sync pending. You can keep editing locally.");
  EXPECT_TRUE(details.errorText().get_visible());
  EXPECT_TRUE(details.errorText().get_selectable());
  EXPECT_EQ(details.errorText().get_text(), *controller->syncError());
  EXPECT_TRUE(brief.get_visible());
  EXPECT_FALSE(brief.errorText().get_visible()) << "no details without showError";
  EXPECT_FALSE(progress.get_visible());

  // The folder is back and the user presses the button: the run starts at once.
  restoreFolder();
  button.clicked();
  ASSERT_TRUE(controller->syncing());
  EXPECT_EQ(button.icon().iconName(), "emblem-synchronizing-symbolic");
  EXPECT_TRUE(button.icon().get_style_context()->has_class("syncing"));
  EXPECT_EQ(button.get_tooltip_text(),
            "Active connection: Files / folder\nSyncing in the background …");
  EXPECT_FALSE(button.is_sensitive());
  EXPECT_FALSE(details.get_visible()) << "a running sync hides the old failure";
  EXPECT_FALSE(brief.get_visible());
  EXPECT_TRUE(withProgress.get_visible()) << "unless the status shows progress";
  EXPECT_TRUE(progress.get_visible());
  EXPECT_EQ(progress.fullText(), "Checking folder …");
  EXPECT_TRUE(progress.pulsing()) << "a phase without steps has an indeterminate bar";
  EXPECT_EQ(progress.bar().get_accessible()->get_name(), "Checking folder …");

  finishSync();
  EXPECT_FALSE(controller->syncError().has_value());
  EXPECT_FALSE(button.icon().syncing());
  EXPECT_FALSE(button.icon().turning());
  EXPECT_TRUE(button.is_sensitive());
  EXPECT_FALSE(details.get_visible());
  EXPECT_FALSE(progress.get_visible());
  EXPECT_FALSE(progress.pulsing());
}

// Screens keep the button hidden until a connection exists and then show it alone, not with
// show_all; its symbol must be drawn all the same.
TEST_F(SyncWidgetsTest, TheButtonShownOnItsOwnDrawsItsSymbol) {
  connect();
  SyncButton button(*controller, WindowLanguage("en"), clock);
  button.set_no_show_all(true);
  box.pack_start(button, false, false);
  window.add(box);
  window.show_all();
  settle();
  ASSERT_FALSE(button.get_visible());
  button.show();
  settle();
  ASSERT_TRUE(button.icon().get_mapped());
  ASSERT_TRUE(pumpUntil([&] { return button.icon().get_allocated_width() == SyncIcon::size; }));

  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, SyncIcon::size, SyncIcon::size);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(button.icon().gobj()), cr->cobj());
  surface->flush();
  int inked = 0;
  for (int y = 0; y < surface->get_height(); ++y) {
    const unsigned char* row = surface->get_data() + y * surface->get_stride();
    for (int x = 0; x < surface->get_width(); ++x) inked += row[x * 4 + 3] > 0 ? 1 : 0;
  }
  EXPECT_GT(inked, SyncIcon::size) << "the symbol leaves the icon's square empty";
}

TEST_F(SyncWidgetsTest, AStoredWebDavFailureIsExplainedAboveItsText) {
  connect();
  controller.reset();
  // A record of a kind this build cannot open, as another version may have stored it.
  const auto file = temp / "store" / "workspace.json";
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  std::string json = text.str();
  const std::string directory = "\"kind\":\"directory\"";
  ASSERT_NE(json.find(directory), std::string::npos);
  json.replace(json.find(directory), directory.size(), "\"kind\":\"webdav\"");
  std::ofstream(file, std::ios::trunc) << json;
  start();
  ASSERT_TRUE(pumpUntil([&] { return controller->syncError().has_value(); }));
  finishSync();
  ASSERT_TRUE(controller->syncError()->starts_with("WebDAV ["));

  SyncStatus status(*controller, WindowLanguage("en"), clock, true, false);
  show(status);
  EXPECT_EQ(status.errorText().get_text(),
            "WebDAV connection failed. Check the folder address, login details and server "
            "availability.\n" +
                *controller->syncError());
}

// A damaged file that syncs skip stays in view with its count and, in the details, its name.
TEST_F(SyncWidgetsTest, ADamagedFileThatIsSkippedIsNamed) {
  connect();
  const std::string id = std::string(64, 'a') + "-00000000-0000-4000-8000-000000000000";
  const std::string damaged = "pm-data-" + id + ".json";
  std::ofstream(shared() / damaged) << "{}";
  std::ofstream(shared() / ("pm-ready-" + id + ".json"));
  EXPECT_FALSE(blockOn(controller->sync(false)));
  EXPECT_EQ(controller->syncError(), "Format: Workspace checksum mismatch");
  clock.advance(10min);
  finishSync();
  ASSERT_TRUE(blockOn(controller->sync(false))) << controller->syncError().value_or("");
  ASSERT_EQ(controller->skippedPackets(), std::vector<std::string>{damaged});

  SyncStatus details(*controller, WindowLanguage("en"), clock, true, false);
  SyncStatus brief(*controller, WindowLanguage("de"), clock, false, false);
  show(details);
  box.pack_start(brief, false, false);
  window.show_all();
  settle();
  EXPECT_TRUE(details.get_visible());
  EXPECT_FALSE(details.errorText().get_visible());
  EXPECT_EQ(details.skippedText().get_text(), "1 damaged file in the shared folder is skipped.");
  EXPECT_TRUE(details.skippedNames().get_visible());
  EXPECT_TRUE(details.skippedNames().get_selectable());
  EXPECT_EQ(details.skippedNames().get_text(), damaged);
  EXPECT_TRUE(brief.get_visible());
  EXPECT_EQ(brief.skippedText().get_text(),
            "1 beschädigte Datei im geteilten Ordner wird übersprungen.");
  EXPECT_FALSE(brief.skippedNames().get_visible()) << "no details without showError";
}

TEST(SyncIconTest, TurnsOncePerPeriodWhileSyncingAndStopsUpright) {
  FakeClock clock;
  SyncIcon icon(clock);
  EXPECT_FALSE(icon.turning());
  icon.set(true, false);
  ASSERT_TRUE(icon.turning());
  clock.advance(300ms);
  EXPECT_DOUBLE_EQ(icon.angle(), 90.0);
  clock.advance(900ms);
  EXPECT_DOUBLE_EQ(icon.angle(), 0.0);
  clock.advance(600ms);
  EXPECT_DOUBLE_EQ(icon.angle(), 180.0);
  icon.set(false, true);
  EXPECT_FALSE(icon.turning());
  EXPECT_DOUBLE_EQ(icon.angle(), 0.0);
  EXPECT_EQ(icon.iconName(), "dialog-warning-symbolic");
  EXPECT_EQ(clock.pendingTimers(), 0u) << "a still icon keeps no timer";
}

TEST(SyncIconTest, HonoursTheDesktopsMotionPreference) {
  FakeClock clock;
  auto settings = Gtk::Settings::get_default();
  settings->property_gtk_enable_animations() = false;
  SyncIcon icon(clock);
  icon.set(true, false);
  EXPECT_FALSE(icon.turning());
  EXPECT_TRUE(icon.get_style_context()->has_class("syncing"));
  settings->property_gtk_enable_animations() = true;
  EXPECT_TRUE(icon.turning()) << "animations switched on during a sync start the turning";
  settings->property_gtk_enable_animations() = false;
  EXPECT_FALSE(icon.turning());
  EXPECT_DOUBLE_EQ(icon.angle(), 0.0);
  settings->property_gtk_enable_animations() = true;
}

}  // namespace
}  // namespace pelmora
