// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's parts together in a themed window root, as a user would see them: each gets room
// is named for screen readers and reached by Tab. With PELMORA_PARTS_DEMO set to a folder it also
// saves a picture of each window there ("parts-<theme>-<language>.png"), for looking at the layout.
#include <gtest/gtest.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/screens/editor/attachment_panel.h"
#include "app/screens/editor/calendar_export_button.h"
#include "app/screens/editor/code_editor.h"
#include "app/screens/editor/journal_photos.h"
#include "app/screens/editor/pdf_export_button.h"
#include "app/screens/pelmora_app.h"
#include "tests/services/test_pictures.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"
#include "toolkit/gtk_text_clipboard.h"

namespace pelmora {
namespace {

using testing::settle;

struct Look {
  std::string theme;
  std::string language;
};

class PartsDemoTest : public testing::ShellFixture, public ::testing::WithParamInterface<Look> {};

TEST_P(PartsDemoTest, EveryPartGetsRoomAndIsNamed) {
  ASSERT_TRUE(setConfig("language", GetParam().language));
  ASSERT_TRUE(setConfig("theme", GetParam().theme));
  const Bytes sky = testing::encodedPicture("png", 640, 420, 0x4a90d9);
  const Bytes grass = testing::encodedPicture("jpeg", 480, 480, 0x5aa05a);
  const Bytes notes = {'n', 'o', 't', 'e', 's'};
  auto blobs = std::make_shared<ValueMap>();
  blobs->set(attachmentHash(sky), base64Encode(sky));
  blobs->set(attachmentHash(grass), base64Encode(grass));
  const auto ref = [](const std::string& name, const Bytes& bytes, const std::string& mime) {
    return Value(ValueMap{{"hash", attachmentHash(bytes)},
                          {"name", name},
                          {"size", Value(static_cast<std::int64_t>(bytes.size()))},
                          {"mime", mime}});
  };
  GtkTextClipboard clipboard;
  FileSaver noSave = [](std::string, Bytes) -> Task<std::optional<std::filesystem::path>> {
    return []() -> Task<std::optional<std::filesystem::path>> { co_return std::nullopt; }();
  };
  std::vector<Gtk::Widget*> parts;
  PelmoraAppOptions options;
  options.controller = controller.get();
  options.clock = &clock;
  options.home = [&](PelmoraApp& root) -> Gtk::Widget* {
    const WindowLanguage& language = root.language();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    column->set_margin_start(24);
    column->set_margin_end(24);
    column->set_margin_top(16);
    column->set_margin_bottom(16);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* pdf = Gtk::make_managed<PdfExportButton>(
        language, PdfExport(std::filesystem::path(PELMORA_BUNDLE_DIR) / "data/assets"), noSave,
        [] { return ValueMap{}; }, [] { return ValueMap{}; }, false);
    auto* calendar = Gtk::make_managed<CalendarExportButton>(
        language, noSave, [] { return ValueMap{}; }, "demo", clock);
    buttons->pack_start(*pdf, false, false);
    buttons->pack_start(*calendar, false, false);
    column->pack_start(*buttons, false, false);
    auto* code = Gtk::make_managed<CodeEditor>(
        language, clipboard,
        "#include <iostream>\n\n// Prints a greeting.\nint main() {\n  std::cout << \"Hallo, "
        "Welt\" "
        "<< std::endl;  // a long line that runs past the right edge of the editor and scrolls\n"
        "  return 0;\n}\n",
        [] {});
    code->setLanguageName("C++");
    column->pack_start(*code, false, false);
    auto* panel = Gtk::make_managed<AttachmentPanel>(
        language, noSave,
        ValueList{ref("Himmel über Berlin.png", sky, "image/png"),
                  ref("Reiseplan.pdf", Bytes(150000, 'p'), "application/pdf"),
                  ref("notes.txt", notes, "text/plain")},
        blobsIn(blobs), [](const std::string&) {});
    column->pack_start(*panel, false, false);
    auto* photos = Gtk::make_managed<JournalPhotos>(
        language, std::vector<std::string>{attachmentHash(sky), attachmentHash(grass)},
        blobsIn(blobs), [](const std::string&) {});
    column->pack_start(*photos, false, false);
    parts = {pdf, calendar, code, panel, photos};
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_can_focus(false);
    scroller->add(*column);
    return scroller;
  };
  PelmoraApp app(std::move(options));
  Gtk::Window window;
  window.add(app);
  window.set_default_size(720, 1080);
  window.show_all();
  for (int i = 0; i < 10; ++i) settle();
  testing::pumpFor(200);
  settle();
  for (Gtk::Widget* part : parts) {
    EXPECT_GT(part->get_allocated_width(), 0);
    EXPECT_GT(part->get_allocated_height(), 0);
  }
  EXPECT_TRUE(testing::everyControlNamed(window));
  EXPECT_TRUE(testing::everyControlReachedByTab(window));
  if (const char* folder = std::getenv("PELMORA_PARTS_DEMO")) {
    auto shot = Gdk::Pixbuf::create(window.get_window(), 0, 0, window.get_allocated_width(),
                                    window.get_allocated_height());
    shot->save(
        std::string(folder) + "/parts-" + GetParam().theme + "-" + GetParam().language + ".png",
        "png");
  }
  window.remove();
}

INSTANTIATE_TEST_SUITE_P(Looks, PartsDemoTest,
                         ::testing::Values(Look{"light", "de"}, Look{"dark", "ja"}),
                         [](const auto& info) {
                           return info.param.theme + "_" + info.param.language;
                         });

}  // namespace
}  // namespace pelmora
