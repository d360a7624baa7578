// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's small controls as real widgets in a window: typing and choosing tags, picking a
// flag, the due badge across midnight, copying content and the form's layout.
#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <ctime>
#include <optional>
#include <stdexcept>

#include "app/screens/pelmora_app.h"
#include "app/widgets/content_copy_button.h"
#include "app/widgets/due_badge.h"
#include "app/widgets/flag_mark.h"
#include "app/widgets/flag_picker.h"
#include "app/widgets/form_list.h"
#include "app/widgets/tag_field.h"
#include "tests/support/fake_clock.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"
#include "toolkit/gtk_text_clipboard.h"
#include "toolkit/observer_list.h"

namespace pelmora {
namespace {

using namespace std::chrono;
using testing::findByName;
using testing::pressKey;
using testing::settle;
using testing::typeText;

class EditorWidgetsTest : public ::testing::Test {
 protected:
  void show(Gtk::Widget& widget) {
    window.add(widget);
    window.set_default_size(480, 320);
    window.show_all();
    settle();
  }
  Gtk::Window window;
};

TEST_F(EditorWidgetsTest, TypingOffersTagsAndEnterChoosesTheHighlightedOne) {
  int changes = 0;
  TagField field("Tags", "Comma separated", {"Work", "work", "Home", "Workshop", "Hobby"},
                 [&] { ++changes; });
  show(field);
  typeText(field.entry(), "home, wo");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(field.options(), (std::vector<std::string>{"Work", "Workshop"}));
  EXPECT_TRUE(field.panelShown());

  EXPECT_TRUE(pressKey(field.entry(), GDK_KEY_Down));
  EXPECT_EQ(field.highlighted(), 1u);
  EXPECT_TRUE(pressKey(field.entry(), GDK_KEY_Down));
  EXPECT_EQ(field.highlighted(), 1u) << "the highlight stops at the last option";
  EXPECT_TRUE(pressKey(field.entry(), GDK_KEY_Up));
  field.entry().activate();
  settle();
  EXPECT_EQ(field.text(), "home, Work, ");
  EXPECT_EQ(field.entry().get_position(), 12);
  EXPECT_EQ(changes, 2) << "choosing reports one change";
  EXPECT_EQ(field.options(), (std::vector<std::string>{"Hobby", "Workshop"}));
}

TEST_F(EditorWidgetsTest, ChoosingInTheMiddleKeepsTheRestAndCountsCharacters) {
  TagField field("Tags", "", {"älpha", "beta"}, {});
  show(field);
  field.entry().grab_focus();
  field.setText("ä, b");
  field.entry().set_position(1);
  settle();
  ASSERT_EQ(field.options(), (std::vector<std::string>{"älpha"}));
  field.choose(0);
  settle();
  EXPECT_EQ(field.text(), "älpha, b");
  EXPECT_EQ(field.entry().get_position(), 5) << "the cursor sits right behind the tag";
}

TEST_F(EditorWidgetsTest, NoPanelWithoutOptions) {
  TagField field("Tags", "", {"Work"}, {});
  show(field);
  field.entry().grab_focus();
  field.setText("Work, zz");
  settle();
  EXPECT_TRUE(field.options().empty());
  EXPECT_FALSE(field.panelShown());
  field.entry().activate();
  EXPECT_EQ(field.text(), "Work, zz") << "Enter without options changes nothing";
}

TEST_F(EditorWidgetsTest, TheFieldOutlivesOrPrecedesItsWindowCleanly) {
  // The options panel belongs to the window; either may go first without touching the other.
  const GLogLevelFlags previous = g_log_set_always_fatal(
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
  for (const bool windowFirst : {true, false}) {
    auto closing = std::make_unique<Gtk::Window>();
    auto field = std::make_unique<TagField>("Tags", "", std::vector<std::string>{"Work"},
                                            std::function<void()>{});
    closing->add(*field);
    closing->show_all();
    field->entry().grab_focus();
    field->setText("W");
    settle();
    ASSERT_TRUE(field->panelShown());
    if (windowFirst) closing.reset();
    field.reset();
    closing.reset();
    settle();
  }
  g_log_set_always_fatal(previous);
}

TEST_F(EditorWidgetsTest, FlagPickerReportsTheChoiceAndNamesItself) {
  std::vector<std::optional<std::string>> chosen;
  FlagPicker picker(WindowLanguage("en"), std::string("red"),
                    [&](const auto& flag) { chosen.push_back(flag); });
  show(picker);
  ASSERT_NE(findByName(picker, "flag-red"), nullptr);
  AtkObject* accessible = picker.selector().get_accessible()->gobj();
  EXPECT_STREQ(atk_object_get_accessible_id(accessible), "flag-red");
  EXPECT_STREQ(atk_object_get_name(accessible), "Flag");

  picker.selector().set_active(0);  // "None"
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], std::nullopt) << "None removes the flag";
  EXPECT_NE(findByName(picker, "flag-none"), nullptr);

  picker.selector().set_active(8);  // the last of the eight colours
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[1], std::optional<std::string>("gray"));
  EXPECT_EQ(picker.selector().get_name(), "flag-gray");

  picker.setFlag(std::string("blue"));
  EXPECT_EQ(chosen.size(), 2u) << "showing a flag is not a choice";
  EXPECT_EQ(picker.selector().get_name(), "flag-blue");
}

TEST_F(EditorWidgetsTest, FlagMarkIsLabelledWithTheTranslatedFlag) {
  FlagMark english(WindowLanguage("en"), "purple");
  FlagMark german(WindowLanguage("de"), "purple");
  EXPECT_EQ(english.get_tooltip_text(), "Flag: Purple");
  EXPECT_EQ(english.get_accessible()->get_name(), "Flag: Purple");
  EXPECT_NE(german.get_tooltip_text(), "Flag: Purple");
  EXPECT_EQ(english.property_width_request().get_value(), 20);
}

system_clock::time_point localTime(int day, int hour, int minute) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&local));
}

TEST_F(EditorWidgetsTest, DueBadgeShowsEachStatus) {
  FakeClock clock(localTime(10, 12, 0));
  struct Case {
    const char* date;
    bool done;
    DueStatus status;
    const char* text;
    const char* icon;
  };
  const Case cases[] = {
      {"2026-03-11", false, DueStatus::upcoming, "Due · 3/11/2026", "x-office-calendar-symbolic"},
      {"2026-03-10", false, DueStatus::today, "Due today · 3/10/2026",
       "x-office-calendar-symbolic"},
      {"2026-03-09", false, DueStatus::overdue, "Overdue · 3/9/2026", "dialog-warning-symbolic"},
      {"2026-03-09", true, DueStatus::completed, "Completed · 3/9/2026", "object-select-symbolic"},
  };
  DueBadge badge(WindowLanguage("en"), clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    badge.set(c.date, c.done);
    EXPECT_EQ(badge.status(), c.status);
    EXPECT_EQ(badge.text(), c.text);
    EXPECT_EQ(badge.iconName(), c.icon);
    EXPECT_EQ(badge.get_style_context()->has_class("overdue"), c.status == DueStatus::overdue);
  }
}

TEST_F(EditorWidgetsTest, DueBadgeTurnsOverdueAtMidnightAndOnReturn) {
  FakeClock clock(localTime(10, 23, 59));
  ObserverList<LifecycleState> lifecycle;
  DueBadge badge(WindowLanguage("en"), clock,
                 [&](auto observer) { return lifecycle.add(std::move(observer)); });
  badge.set("2026-03-10", false);
  EXPECT_FALSE(badge.timerRunning()) << "the timer starts when the badge is shown";
  show(badge);
  EXPECT_TRUE(badge.timerRunning());
  EXPECT_EQ(badge.status(), DueStatus::today);
  clock.advance(seconds(61));
  EXPECT_EQ(badge.status(), DueStatus::overdue);
  EXPECT_TRUE(badge.timerRunning()) << "and it waits for the next midnight";

  // A day that passes while the computer sleeps shows when the application comes back.
  badge.set("2026-03-11", false);
  EXPECT_EQ(badge.status(), DueStatus::today);
  clock.setUtc(localTime(12, 8, 0));
  lifecycle.notify(LifecycleState::Inactive);
  EXPECT_EQ(badge.status(), DueStatus::today);
  lifecycle.notify(LifecycleState::Resumed);
  EXPECT_EQ(badge.status(), DueStatus::overdue);

  window.hide();
  settle();
  EXPECT_FALSE(badge.timerRunning()) << "a badge off screen keeps no timer";
}

// The copy button reports through its window's transient message, so it sits in a real window
// root.
using CopyButtonTest = testing::ShellFixture;

TEST_F(CopyButtonTest, FillsTheClipboardAndReportsTheOutcomeInTheWindow) {
  ASSERT_TRUE(setConfig("language", "en"));
  GtkTextClipboard clipboard;
  bool fail = false;
  ContentCopyButton* row = nullptr;
  PelmoraAppOptions options;
  options.controller = controller.get();
  options.clock = &clock;
  options.home = [&](PelmoraApp& root) {
    row = Gtk::make_managed<ContentCopyButton>(
        root.language(), clipboard,
        [&]() -> std::string {
          if (fail) throw std::runtime_error("gone");
          return "Line one\nLine two";
        },
        true);
    return row;
  };
  PelmoraApp app(std::move(options));
  Gtk::Window window;
  window.add(app);
  window.set_default_size(480, 320);
  window.show_all();
  settle();
  row->button().clicked();
  EXPECT_EQ(blockOn(clipboard.text()), std::optional<std::string>("Line one\nLine two"));
  EXPECT_EQ(app.messages().text(), "Content copied.");
  fail = true;
  row->button().clicked();
  EXPECT_EQ(app.messages().text(), "Could not copy.");
  EXPECT_EQ(blockOn(clipboard.text()), std::optional<std::string>("Line one\nLine two"));

  row->setEnabled(false);
  EXPECT_FALSE(row->button().is_sensitive());
  EXPECT_GT(row->button().get_allocation().get_x(), 200) << "the button sits at the row's end";
  window.remove();
}

TEST_F(EditorWidgetsTest, FormListPadsAndCentresItsRows) {
  struct Case {
    std::optional<int> max;
    int expectedWidth;
  };
  for (const Case c : {Case{std::nullopt, 1000 - 48}, Case{600, 552}}) {
    SCOPED_TRACE(c.expectedWidth);
    Gtk::Window window;
    auto* row = Gtk::make_managed<Gtk::Label>("A row");
    auto* list = Gtk::make_managed<FormList>("entry-form", std::vector<Gtk::Widget*>{row}, c.max);
    window.add(*list);
    window.set_default_size(1000, 400);
    window.show_all();
    settle();
    EXPECT_EQ(list->get_name(), "entry-form");
    EXPECT_EQ(list->rows().get_allocated_width(), c.expectedWidth);
    int x = 0;
    int y = 0;
    list->rows().translate_coordinates(*list, 0, 0, x, y);
    EXPECT_EQ(x, (1000 - c.expectedWidth) / 2);
    EXPECT_EQ(y, 24);
  }
}

}  // namespace
}  // namespace pelmora
