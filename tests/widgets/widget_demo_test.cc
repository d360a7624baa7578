// SPDX-License-Identifier: GPL-3.0-or-later
// Every editor control in its states in one themed window, as a user would see them. The test
// checks that each got room on screen; with PELMORA_WIDGET_DEMO set to a file name it also
// saves a picture of the window there, for looking at the layout.
#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/grid.h>
#include <gtkmm/window.h>

#include <cstdlib>

#include "app/config/pelmora_theme.h"
#include "app/models/base64.h"
#include "app/models/entry_flags.h"
#include "app/widgets/content_copy_button.h"
#include "app/widgets/due_badge.h"
#include "app/widgets/flag_mark.h"
#include "app/widgets/flag_picker.h"
#include "app/widgets/form_list.h"
#include "app/widgets/recipe_thumbnail.h"
#include "app/widgets/sync_icon.h"
#include "app/widgets/tag_field.h"
#include "tests/services/test_pictures.h"
#include "tests/support/fake_clock.h"
#include "tests/support/gui_test_support.h"
#include "toolkit/gtk_text_clipboard.h"

namespace pelmora {
namespace {

TEST(WidgetDemoTest, EveryControlGetsRoomInAThemedWindow) {
  FakeClock clock;
  GtkTextClipboard clipboard;
  const WindowLanguage english("en");
  Gtk::Window window;
  window.get_style_context()->add_class("demo-window");
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(PelmoraTheme::create(Brightness::Light, {}).css(".demo-window"));
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  std::vector<Gtk::Widget*> rows;
  auto* tags = Gtk::make_managed<TagField>("Tags", "Comma separated",
                                           std::vector<std::string>{"Work", "Home"}, [] {});
  tags->setText("home, ");
  rows.push_back(tags);
  rows.push_back(Gtk::make_managed<FlagPicker>(english, std::string("green"), [](const auto&) {}));
  auto* marks = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  for (std::string_view flag : kFlagNames) {
    marks->pack_start(*Gtk::make_managed<FlagMark>(english, std::string(flag)), false, false);
  }
  rows.push_back(marks);
  auto* badges = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const std::pair<const char*, bool> states[] = {
      {"2026-01-09", false}, {"2026-01-05", false}, {"2026-01-02", false}, {"2026-01-02", true}};
  for (const auto& [date, done] : states) {
    auto* badge = Gtk::make_managed<DueBadge>(english, clock);
    badge->set(date, done);
    badges->pack_start(*badge, false, false);
  }
  rows.push_back(badges);
  rows.push_back(Gtk::make_managed<ContentCopyButton>(
      english, clipboard, [] { return std::string("x"); }, true));
  auto* pictures = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* thumbnail = Gtk::make_managed<RecipeThumbnail>(
      base64Encode(testing::encodedPicture("png", 160, 90, 0xC06030)), "soup.png");
  auto* broken = Gtk::make_managed<RecipeThumbnail>("@@@", "broken.png");
  pictures->pack_start(*thumbnail, false, false);
  pictures->pack_start(*broken, false, false);
  auto* still = Gtk::make_managed<SyncIcon>(clock);
  auto* failed = Gtk::make_managed<SyncIcon>(clock);
  failed->set(false, true);
  pictures->pack_start(*still, false, false);
  pictures->pack_start(*failed, false, false);
  rows.push_back(pictures);
  for (Gtk::Widget* row : rows) row->set_margin_bottom(16);

  auto* form = Gtk::make_managed<FormList>("demo-form", rows, 560);
  window.add(*form);
  window.set_default_size(760, 560);
  window.show_all();
  ASSERT_TRUE(testing::pumpUntil([&] {
    return thumbnail->state() != RecipeThumbnail::State::decoding &&
           broken->state() != RecipeThumbnail::State::decoding;
  }));
  testing::settle();

  for (Gtk::Widget* row : rows) {
    const Gtk::Allocation area = row->get_allocation();
    EXPECT_GT(area.get_width(), 0);
    EXPECT_GT(area.get_height(), 0);
    EXPECT_LE(area.get_x() + area.get_width(), 760);
  }
  if (const char* path = std::getenv("PELMORA_WIDGET_DEMO")) {
    for (int i = 0; i < 20; ++i) testing::settle();
    auto shot = Gdk::Pixbuf::create(window.get_window(), 0, 0, window.get_allocated_width(),
                                    window.get_allocated_height());
    shot->save(path, "png");
  }
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), provider);
}

}  // namespace
}  // namespace pelmora
