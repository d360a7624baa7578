// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF and calendar export buttons as real widgets in a window root, rendering with the real
// engines and handing the files to a recording saver.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/screens/editor/calendar_export_button.h"
#include "app/screens/editor/pdf_export_button.h"
#include "app/screens/pelmora_app.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

using testing::findWindow;
using testing::pumpUntil;
using testing::settle;

const std::filesystem::path kAssets = std::filesystem::path(PELMORA_BUNDLE_DIR) / "data/assets";

class ExportButtonsTest : public testing::ShellFixture {
 protected:
  template <class Build>
  void show(Build build) {
    ASSERT_TRUE(setConfig("language", "en"));
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.clock = &clock;
    options.home = [build](PelmoraApp& root) -> Gtk::Widget* {
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
      box->pack_start(*build(root), false, false);
      return box;
    };
    app = std::make_unique<PelmoraApp>(std::move(options));
    window.add(*app);
    window.set_default_size(480, 320);
    window.show_all();
    settle();
  }
  void TearDown() override {
    window.remove();
    app.reset();
  }

  FileSaver recordingSaver() {
    return [this](std::string name, Bytes bytes) -> Task<std::optional<std::filesystem::path>> {
      savedName = name;
      savedBytes = std::string(bytes.begin(), bytes.end());
      ++saves;
      if (cancelSave) {
        return []() -> Task<std::optional<std::filesystem::path>> { co_return std::nullopt; }();
      }
      return [](std::filesystem::path p) -> Task<std::optional<std::filesystem::path>> {
        co_return p;
      }(std::filesystem::path("/nowhere") / name);
    };
  }

  std::unique_ptr<PelmoraApp> app;
  Gtk::Window window;
  std::string savedName;
  std::string savedBytes;
  int saves = 0;
  bool cancelSave = false;
};

TEST_F(ExportButtonsTest, PdfExportRendersTheDraftAndProposesItsTitle) {
  ValueMap draft{{"section", "task"},
                 {"title", "Trip: day 1"},
                 {"body", "Pack the bags"},
                 {"dueDate", "2024-05-01"}};
  PdfExportButton* button = nullptr;
  show([&](PelmoraApp& root) {
    button = Gtk::make_managed<PdfExportButton>(
        root.language(), PdfExport(kAssets), recordingSaver(), [&] { return draft; },
        [] { return ValueMap{}; }, false);
    return button;
  });
  EXPECT_TRUE(testing::everyControlNamed(window));
  EXPECT_EQ(button->get_tooltip_text(), "PDF export");
  button->clicked();
  EXPECT_TRUE(button->running());
  EXPECT_FALSE(button->is_sensitive()) << "disabled while it renders";
  ASSERT_TRUE(pumpUntil([&] { return !button->running(); }));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(savedName, "Trip_ day 1.pdf");
  EXPECT_EQ(savedBytes.substr(0, 5), "%PDF-");
  EXPECT_TRUE(button->is_sensitive());
  EXPECT_EQ(app->messages().text(), "");

  // A picture block whose content is missing cannot be rendered.
  draft.set("section", "note");
  draft.set("bodyBlocks",
            ValueList{Value(ValueMap{{"type", "image"}, {"hash", std::string(64, 'a')}})});
  button->clicked();
  ASSERT_TRUE(pumpUntil([&] { return !button->running(); }));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(app->messages().text(), "Export failed.");
}

TEST_F(ExportButtonsTest, ADiaryExportAsksFirst) {
  PdfExportButton* button = nullptr;
  show([&](PelmoraApp& root) {
    button = Gtk::make_managed<PdfExportButton>(
        root.language(), PdfExport(kAssets), recordingSaver(),
        [] {
          return ValueMap{{"section", "diary"}, {"title", ""}, {"body", "Dear diary"}};
        },
        [] { return ValueMap{}; }, true);
    return button;
  });
  button->clicked();
  Gtk::Window* dialog = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (dialog = findWindow("pdf-export-diary-dialog")); }));
  testing::click(*dialog, "pdf-export-diary-cancel");
  ASSERT_TRUE(pumpUntil([&] { return !findWindow("pdf-export-diary-dialog"); }));
  settle();
  EXPECT_EQ(saves, 0) << "cancelling produces nothing";
  EXPECT_FALSE(button->running());

  button->clicked();
  ASSERT_TRUE(pumpUntil([&] { return (dialog = findWindow("pdf-export-diary-dialog")); }));
  testing::click(*dialog, "pdf-export-diary-confirm");
  ASSERT_TRUE(pumpUntil([&] { return saves == 1 && !button->running(); }));
  EXPECT_EQ(savedName, "pelmora.pdf") << "an untitled entry";
}

TEST_F(ExportButtonsTest, CalendarExportNeedsATitleAndATaskWithADueDate) {
  ValueMap draft{{"section", "task"}, {"title", "  "}, {"dueDate", "2024-05-01"}};
  CalendarExportButton* button = nullptr;
  show([&](PelmoraApp& root) {
    button = Gtk::make_managed<CalendarExportButton>(
        root.language(), recordingSaver(), [&] { return draft; }, "entry-1", clock);
    return button;
  });
  EXPECT_TRUE(testing::everyControlNamed(window));
  button->clicked();
  settle();
  EXPECT_EQ(app->messages().text(), "Please enter a title.");
  EXPECT_EQ(saves, 0);

  draft.set("title", "a/b:c?");
  button->clicked();
  ASSERT_TRUE(pumpUntil([&] { return saves == 1 && !button->running(); }));
  EXPECT_EQ(savedName, "pelmora-a_b_c_.ics");
  EXPECT_EQ(savedBytes.substr(0, 17), "BEGIN:VCALENDAR\r\n");
  EXPECT_NE(savedBytes.find("DTSTART;VALUE=DATE:20240501\r\n"), std::string::npos);

  app->showMessage("");
  cancelSave = true;
  button->clicked();
  ASSERT_TRUE(pumpUntil([&] { return saves == 2 && !button->running(); }));
  EXPECT_EQ(app->messages().text(), "") << "cancelling says nothing";

  draft.set("section", "note");
  button->clicked();
  ASSERT_TRUE(pumpUntil([&] { return app->messages().text() == "Export failed."; }));
  EXPECT_EQ(saves, 2);
  EXPECT_TRUE(button->is_sensitive());
}

}  // namespace
}  // namespace pelmora
