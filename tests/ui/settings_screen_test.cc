// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/settings_screen.h"

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <unistd.h>

#include <cairomm/surface.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/config/website.h"
#include "app/services/sync_status.h"
#include "app/widgets/brand_images.h"
#include "app/widgets/sync_status.h"
#include "tests/models/model_fixtures.h"
#include "tests/ui/settings_fixture.h"

namespace pelmora {
namespace {

using testing::pumpUntil;
using testing::settle;

class SettingsScreenTest : public testing::SettingsFixture {
 protected:
  bool sensitive(const std::string& name) { return shown(name).is_sensitive(); }
  bool active(const std::string& name) { return shown<Gtk::Switch>(name).get_active(); }
  void toggle(const std::string& name) {
    auto& control = shown<Gtk::Switch>(name);
    control.set_active(!control.get_active());
    ASSERT_TRUE(pumpUntil([&] { return !controller->busy(); }));
    settle();
  }
  std::vector<std::string> storedSections() {
    std::vector<std::string> sections;
    if (const Value* stored = controller->devicePreferences().find("visibleSections")) {
      for (const Value& section : stored->asList()) sections.push_back(section.asString());
    }
    return sections;
  }
  std::string labelText(const std::string& name) { return shown<Gtk::Label>(name).get_text(); }
  // Connects the folder `path` through the folder picker, as the user picks it.
  void connectFolder(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    platform.files.directory = path;
    click("storage-folder-button");
    ASSERT_TRUE(pumpUntil([&] { return !controller->busy() && controller->connection(); }))
        << controller->error().value_or("");
    settle();
  }
  std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = temp / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(SettingsScreenTest, TheLastVisibleSectionCannotBeSwitchedOff) {
  ASSERT_TRUE(blockOn(controller->setVisibleSections({"note"})));
  show();
  EXPECT_TRUE(active("visible-note"));
  EXPECT_FALSE(sensitive("visible-note")) << "the only visible section";
  for (std::string_view section : SettingsScreen::sections) {
    if (section == "note") continue;
    SCOPED_TRACE(std::string(section));
    EXPECT_FALSE(active("visible-" + std::string(section)));
    EXPECT_TRUE(sensitive("visible-" + std::string(section)));
  }
  // Whatever order they are switched on in, the sections are stored in their fixed order.
  toggle("visible-journal");
  EXPECT_EQ(storedSections(), (std::vector<std::string>{"note", "journal"}));
  EXPECT_TRUE(sensitive("visible-note")) << "no longer the only one";
  toggle("visible-task");
  toggle("visible-packing");
  EXPECT_EQ(storedSections(), (std::vector<std::string>{"note", "task", "packing", "journal"}));
  toggle("visible-note");
  EXPECT_EQ(storedSections(), (std::vector<std::string>{"task", "packing", "journal"}));
  const std::vector<std::string> withIdea = {"task", "idea", "packing", "journal"};
  // The switch that the keyboard changed keeps the keyboard, though it was disabled meanwhile.
  ASSERT_TRUE(testing::activate(*window));
  shown("visible-idea").grab_focus();
  toggle("visible-idea");
  EXPECT_EQ(window->get_focus(), &shown("visible-idea"));
  EXPECT_EQ(storedSections(), withIdea);
  // The feature switches are device preferences, on until switched off.
  EXPECT_TRUE(active("feature-pdf"));
  toggle("feature-pdf");
  EXPECT_FALSE(controller->featureEnabled("pdf"));
  EXPECT_FALSE(active("feature-pdf"));
}

TEST_F(SettingsScreenTest, WhileAnOperationRunsEveryChangingControlIsDisabled) {
  ASSERT_TRUE(setConfig("customColors", Value(true)));
  show();
  Completion gate;
  platform.files.gate = &gate;
  click("storage-folder-button");
  ASSERT_TRUE(pumpUntil([&] { return controller->busy(); }));
  settle();
  const std::vector<std::string> controls = {
      "visible-note",  "visible-task",     "feature-inline-images",
      "feature-pdf",   "feature-calendar", "storage-folder-button",
      "export-backup", "import-backup",    "theme",
      "language",      "custom-colors",    "palette-light",
      "palette-dark"};
  for (const std::string& name : controls) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(sensitive(name));
  }
  EXPECT_TRUE(isShown("storage-busy")) << "the indeterminate bar";
  // The pages of the website change nothing and stay open.
  EXPECT_TRUE(sensitive("privacy"));

  gate.signal();
  ASSERT_TRUE(pumpUntil([&] { return !controller->busy(); }));
  settle();
  for (const std::string& name : controls) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(sensitive(name));
  }
  EXPECT_FALSE(isShown("storage-busy"));
  EXPECT_EQ(controller->connection(), nullptr) << "a cancelled picker connects nothing";
}

TEST_F(SettingsScreenTest, TheStorageCardFollowsTheConnection) {
  show();
  EXPECT_EQ(labelText("storage-connection"), tr("Local on this device"));
  EXPECT_EQ(shown<Gtk::Button>("storage-folder-button").get_label(), tr("Choose folder"));
  EXPECT_FALSE(isShown("sync-now"));
  EXPECT_FALSE(isShown("disconnect"));

  const std::filesystem::path folder = temp / "shared";
  connectFolder(folder);
  EXPECT_EQ(shown<Gtk::Button>("storage-folder-button").get_label(),
            tr("{provider} · Active", {{"provider", tr("Local folder")}}));
  EXPECT_EQ(labelText("storage-folder"), controller->folderLabel());
  EXPECT_TRUE(shown<Gtk::Label>("storage-folder").get_selectable());
  EXPECT_TRUE(isShown("sync-now"));
  EXPECT_TRUE(isShown("disconnect"));
  EXPECT_EQ(shown("sync-now").get_tooltip_text(), syncTooltip("de", *controller));
  if (!controller->lastSyncAt()) {
    EXPECT_EQ(labelText("storage-last-sync"), tr("Sync pending"));
  }
  ASSERT_TRUE(controller->lastBackupPath());
  EXPECT_NE(labelText("storage-backup-path").find(*controller->lastBackupPath()),
            std::string::npos);

  // The folder goes away while connected: a sync by hand fails with the status card's texts.
  std::filesystem::remove_all(folder);
  click("sync-now");
  ASSERT_TRUE(pumpUntil([&] { return !controller->syncing() && controller->syncError(); }));
  settle();
  ASSERT_TRUE(controller->syncError());
  auto& status = shown<SyncStatus>("sync-status");
  EXPECT_TRUE(status.errorText().get_mapped());
  EXPECT_EQ(status.errorText().get_text(), workspaceErrorText("de", *controller->syncError()));
  EXPECT_TRUE(status.pendingText().get_mapped());
  // A file where the folder was fails the same way.
  writeFile("shared", "not a folder");
  click("sync-now");
  ASSERT_TRUE(pumpUntil([&] { return !controller->syncing(); }));
  settle();
  EXPECT_TRUE(controller->syncError());
  EXPECT_TRUE(shown<SyncStatus>("sync-status").errorText().get_mapped());

  click("disconnect");
  ASSERT_TRUE(pumpUntil([&] { return !controller->busy() && !controller->connection(); }));
  settle();
  EXPECT_FALSE(isShown("sync-now"));
  EXPECT_EQ(labelText("storage-connection"), tr("Local on this device"));
}

// A connection this build keeps but cannot open (a WebDAV server): the cloud symbol, "Change
// folder", and the server's own delivery text.
TEST_F(SettingsScreenTest, AServerConnectionOffersToChangeToAFolder) {
  const std::filesystem::path profile = temp / "server";
  std::filesystem::create_directories(profile);
  std::ofstream(profile / "workspace.json")
      << R"({"credential":{"kind":"webdav","url":"https://dav.example.org/notes"},)"
      << R"("notebook":{"format":"app.tarvo.pelmora","revisions":[],"version":2},)"
      << R"("workspaceId":"w1"})";
  controller.reset();
  controller = std::make_unique<NotesController>(FileLocalStore(profile, Fs::posix(), clock),
                                                 folders, clock);
  ASSERT_TRUE(blockOn(controller->initialize())) << controller->error().value_or("");
  ASSERT_TRUE(controller->connection());
  show();
  EXPECT_EQ(shown<Gtk::Button>("storage-folder-button").get_label(), tr("Change folder"));
  EXPECT_EQ(labelText("storage-delivery"),
            tr("pelmora syncs directly with your server. Other devices must sync their changes "
               "too."));
  EXPECT_TRUE(isShown("sync-now"));
  EXPECT_TRUE(isShown("disconnect"));
  EXPECT_EQ(labelText("storage-connection"), storageConnectionLabel("de", *controller));
}

TEST_F(SettingsScreenTest, ExportingWritesTheNotebookPrivatelyAndSaysSoOnlyWhenSaved) {
  save("A note", "note");
  show();
  // Cancelled: no notice at all.
  click("export-backup");
  ASSERT_TRUE(pumpUntil([&] { return platform.files.saveCalls == 1; }));
  EXPECT_EQ(message(), "");

  platform.files.saveTo = temp / "pelmora-backup.json";
  click("export-backup");
  EXPECT_EQ(message(), tr("Backup exported."));
  EXPECT_TRUE(platform.files.savedPrivately);
  const std::string encoded = controller->notebook().encode();
  EXPECT_EQ(std::string(platform.files.saved.begin(), platform.files.saved.end()), encoded);

  clock.advance(std::chrono::seconds(5));
  settle();
  platform.files.failSave = true;
  click("export-backup");
  EXPECT_EQ(message(), tr("Export failed."));
}

TEST_F(SettingsScreenTest, BadBackupFilesChangeNothing) {
  save("Kept", "note");
  const ValueMap base = testing::with(testing::validEntry("c1", "Imported"), "section", "note");
  ASSERT_TRUE(
      blockOn(controller->importText(testing::document({testing::record("r1", "item:c1", base)}))));
  show();

  const std::filesystem::path large = temp / "large.json";
  {
    std::ofstream out(large, std::ios::binary);
    out << "{}";
  }
  std::filesystem::resize_file(large, 40u << 20);
  struct Case {
    const char* what;
    std::filesystem::path path;
    bool asks;  // the confirmation comes before the controller reads the text
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"40 MiB", large, false, tr("The file could not be imported.")},
      {"not UTF-8",
       writeFile("latin1.json",
                 "{\"title\": \"Gr\xFC\xDF"
                 "e\"}"),
       false, tr("The file could not be imported.")},
      {"missing", temp / "gone.json", false, tr("The file could not be imported.")},
      {"not JSON", writeFile("text.json", "just some words"), true,
       tr("Import failed. Existing data is preserved.")},
      {"a revision that contradicts a stored one",
       writeFile("clash.json",
                 testing::document({testing::record(
                     "r1", "item:c1", testing::with(base, "title", "Changed elsewhere"))})),
       true, tr("Import failed. Existing data is preserved.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = workspaceBytes();
    ASSERT_FALSE(before.empty());
    platform.files.opened = std::vector<std::filesystem::path>{c.path};
    bool asked = false;
    click("import-backup");
    pumpUntil([&] {
      if (Gtk::Window* dialog = testing::findWindow("import-file-dialog")) {
        asked = true;
        testing::click(*dialog, "import-file-confirm");
      }
      return !app->messages().text().empty();
    });
    EXPECT_EQ(asked, c.asks);
    EXPECT_EQ(app->messages().text(), c.notice);
    ASSERT_TRUE(pumpUntil([&] { return !controller->busy(); }));
    EXPECT_EQ(workspaceBytes(), before) << "workspace.json is untouched";
    app->messages().text();
    clock.advance(std::chrono::seconds(5));
    settle();
  }
}

TEST_F(SettingsScreenTest, AConfirmedImportIsMergedAndACancelledOneIsNot) {
  show();
  const ValueMap entry =
      testing::with(testing::validEntry("c9", "From the backup"), "section", "task");
  const std::filesystem::path file =
      writeFile("backup.json", testing::document({testing::record("r9", "item:c9", entry)}));
  platform.files.opened = std::vector<std::filesystem::path>{file};
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    click("import-backup");
    Gtk::Window* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = testing::findWindow("import-file-dialog")); }));
    EXPECT_EQ(dialog->get_title(), tr("Import file?"));
    testing::click(*dialog, confirm ? "import-file-confirm" : "import-file-cancel");
    ASSERT_TRUE(pumpUntil([&] { return !controller->busy(); }));
    EXPECT_EQ(message(), confirm ? tr("Import saved.") : "");
    EXPECT_EQ(controller->notebook().items().size(), confirm ? 1u : 0u);
    clock.advance(std::chrono::seconds(5));
    settle();
  }
}

TEST_F(SettingsScreenTest, ThemeAndLanguageApplyAtOnce) {
  show();
  EXPECT_EQ(shown<Gtk::Label>("screen-title").get_text(), "Einstellungen");
  EXPECT_EQ(shown<Gtk::ComboBoxText>("theme").get_active_id(), "system");
  EXPECT_EQ(shown<Gtk::ComboBoxText>("language").get_active_id(), "de");
  shown<Gtk::ComboBoxText>("language").set_active_id("ja");
  ASSERT_TRUE(pumpUntil([&] { return app->language().code() == "ja"; }));
  settle();
  EXPECT_EQ(shown<Gtk::Label>("screen-title").get_text(), app->language().tr("Settings"));
  EXPECT_NE(shown<Gtk::Label>("screen-title").get_text(), "Einstellungen");
  EXPECT_EQ(shown<Gtk::ComboBoxText>("language").get_active_id(), "ja");
  EXPECT_NE(dynamic_cast<SettingsScreen*>(app->stack().top()), nullptr) << "still on top";

  shown<Gtk::ComboBoxText>("theme").set_active_id("dark");
  ASSERT_TRUE(pumpUntil([&] { return app->theme().dark(); }));
  EXPECT_EQ(controller->notebook().config().at("theme").asString(), "dark");
}

TEST_F(SettingsScreenTest, AboutOpensTheWebsitePagesAndTheLicences) {
  show();
  const std::string base(Website::base);
  click("website");
  click("more-apps");
  click("privacy");
  click("support");
  ASSERT_TRUE(pumpUntil([&] { return platform.urls.opened.size() == 4; }));
  EXPECT_EQ(
      platform.urls.opened,
      (std::vector<std::string>{base + "/de/", base + "/de/", base + "/de/privacy.html#pelmora",
                                base + "/de/support.html?app=pelmora"}));
  platform.urls.fail = true;
  click("support");
  EXPECT_EQ(message(), tr("Could not open {website}.", {{"website", "pelmora.tarvo.app"}}));

  click("licenses");
  ASSERT_TRUE(pumpUntil([&] { return platform.licenses.shown.size() == 1; }));
  EXPECT_EQ(platform.licenses.shown[0].title, tr("Licenses"));
  EXPECT_NE(platform.licenses.shown[0].version, "");
}

TEST_F(SettingsScreenTest, EveryControlIsNamedAndReachedByTab) {
  ASSERT_TRUE(setConfig("customColors", Value(true)));
  show(1280, 800);
  connectFolder(temp / "shared");
  EXPECT_TRUE(testing::findableByAccessibleId(*window, {"back", "visible-note", "feature-pdf"}));
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));
}

TEST_F(SettingsScreenTest, ANarrowWindowWrapsTheButtonRows) {
  show(480, 800);
  connectFolder(temp / "shared");
  EXPECT_LE(screen().get_allocated_width(), 480);
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));
}

}  // namespace
}  // namespace pelmora

namespace pelmora {
namespace {

// Draws `widget` whole, also the part outside the screen, into `file`.
void drawWhole(Gtk::Widget& widget, const std::filesystem::path& file) {
  settle();
  testing::pumpFor(200);
  settle();
  const int width = widget.get_allocated_width();
  const int height = widget.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->write_to_png(file.string());
}

// Not a check: draws the settings screen, connected with a failed sync, in light and dark, in
// German and Japanese, at 1280 and 480 wide, and the palette and colour picker dialogs, for
// looking at. Run with --gtest_also_run_disabled_tests; the pictures go to the folder named by
// PELMORA_SHOTS_DIR (the temporary folder when unset).
TEST_F(SettingsScreenTest, DISABLED_DrawsTheSettingsScreen) {
  const char* folder = std::getenv("PELMORA_SHOTS_DIR");
  const std::filesystem::path shots = folder ? folder : std::filesystem::temp_directory_path();
  blockOn(BrandImages::load(PELMORA_BUNDLE_DIR "/data/assets"));
  ASSERT_TRUE(setConfig("customColors", Value(true)));
  bool connected = false;
  for (const char* language : {"de", "ja"}) {
    for (const char* theme : {"light", "dark"}) {
      ASSERT_TRUE(setConfig("language", Value(language)));
      ASSERT_TRUE(setConfig("theme", Value(theme)));
      for (const int width : {1280, 480}) {
        const std::string name =
            std::string("settings_") + language + "_" + theme + "_" + std::to_string(width);
        show(width, 800);
        if (!connected) {
          connectFolder(temp / "shared");
          std::filesystem::remove_all(temp / "shared");
          click("sync-now");
          pumpUntil([&] { return !controller->syncing() && controller->syncError(); });
          connected = true;
        }
        // The whole column, as tall as it wants to be.
        window->resize(width, std::max(800, screen().content().get_allocated_height() + 120));
        testing::pumpFor(100);
        window->resize(width, screen().content().get_allocated_height() + 100);
        drawWhole(*window, shots / (name + ".png"));
      }
      {
        show(1280, 800);
        click(std::string("palette-") + theme);
        Gtk::Window* palette = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (palette = testing::findWindow("palette-dialog")); }));
        testing::click(*palette, "preset-Text-E3F4EA");
        testing::typeText(
            *dynamic_cast<Gtk::Entry*>(testing::findByName(*palette, "palette-Accent")), "");
        dynamic_cast<Gtk::Entry*>(testing::findByName(*palette, "palette-Accent"))
            ->set_text("12345");
        drawWhole(*palette, shots / (std::string("palette_") + language + "_" + theme + ".png"));
        // The lower half, with the contrast hint.
        std::function<void(Gtk::Widget&)> scrollDown = [&](Gtk::Widget& at) {
          if (auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(&at)) {
            auto adjustment = scroll->get_vadjustment();
            adjustment->set_value(adjustment->get_upper());
          }
          if (auto* container = dynamic_cast<Gtk::Container*>(&at)) {
            for (Gtk::Widget* child : container->get_children()) scrollDown(*child);
          }
        };
        scrollDown(*palette);
        drawWhole(*palette,
                  shots / (std::string("palette_") + language + "_" + theme + "_end.png"));
        testing::click(*palette, "pick-Accent");
        Gtk::Window* picker = nullptr;
        ASSERT_TRUE(
            pumpUntil([&] { return (picker = testing::findWindow("color-picker-dialog")); }));
        drawWhole(*picker, shots / (std::string("picker_") + language + "_" + theme + ".png"));
        testing::click(*picker, "color-picker-cancel");
        pumpUntil([&] { return !testing::findWindow("color-picker-dialog"); });
        testing::click(*palette, "palette-cancel");
        pumpUntil([&] { return !testing::findWindow("palette-dialog"); });
      }
    }
  }
}

}  // namespace
}  // namespace pelmora
