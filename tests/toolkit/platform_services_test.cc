// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/gui_test_support.h"
#include "toolkit/channel_url_opener.h"
#include "toolkit/failure.h"
#include "toolkit/gtk_date_picker.h"
#include "toolkit/gtk_license_page.h"
#include "toolkit/gtk_text_clipboard.h"
#include "toolkit/license_registry.h"
#include "toolkit/url_opener_plugin.h"

namespace pelmora {
namespace {

using testing::findByName;
using testing::findWindow;
using testing::pumpUntil;

using namespace std::chrono;

// Coroutines that store their result where the test can see it (no captures: see task.h).
Task<void> readClipboard(GtkTextClipboard& clipboard, std::optional<std::string>& out, bool& done) {
  out = co_await clipboard.text();
  done = true;
}

Task<void> pick(GtkDatePicker& picker, year_month_day initial, year_month_day first,
                year_month_day last, std::optional<year_month_day>& out, bool& done) {
  out = co_await picker.pickDate(initial, first, last);
  done = true;
}

Task<void> showLicenses(GtkLicensePage& page, bool& done) {
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  LicensePageTexts texts{"Lizenzen", "1.2.0 (57)", "Schließen"};
  co_await page.show(std::move(texts));
  done = true;
}

Task<void> openLink(UrlOpener& opener, std::string url, std::optional<Failure>& failure,
                    bool& done) {
  try {
    co_await opener.open(std::move(url));
  } catch (const Failure& f) {
    failure = f;
  }
  done = true;
}

TEST(TextClipboardTest, TextRoundTripsThroughTheDesktopClipboard) {
  GtkTextClipboard clipboard;
  for (std::string text : {std::string("Grüße, 世界"), std::string("second\nline")}) {
    clipboard.setText(text);
    std::optional<std::string> read;
    bool done = false;
    detach(readClipboard(clipboard, read, done));
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(read, text);
  }
}

TEST(DatePickerTest, StartsInsideTheRangeAndGivesTheChosenDayOrNothing) {
  GtkDatePicker picker([] { return static_cast<GtkWindow*>(nullptr); });
  const year_month_day first = 2026y / March / 1;
  const year_month_day last = 2026y / March / 31;
  struct Case {
    year_month_day initial;
    int response;
    std::optional<year_month_day> expected;
  };
  for (const Case& c : {Case{2026y / March / 10, GTK_RESPONSE_ACCEPT, 2026y / March / 10},
                        Case{2027y / January / 5, GTK_RESPONSE_ACCEPT, 2026y / March / 31},
                        Case{2026y / March / 10, GTK_RESPONSE_CANCEL, std::nullopt},
                        Case{2026y / March / 10, GTK_RESPONSE_DELETE_EVENT, std::nullopt}}) {
    std::optional<year_month_day> result;
    bool done = false;
    detach(pick(picker, c.initial, first, last, result, done));
    Gtk::Window* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = findWindow(GtkDatePicker::dialogName)); }));
    gtk_dialog_response(GTK_DIALOG(dialog->gobj()), c.response);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(result, c.expected);
  }

  // A day outside the range cannot be accepted.
  std::optional<year_month_day> result;
  bool done = false;
  detach(pick(picker, 2026y / March / 10, first, last, result, done));
  Gtk::Window* dialog = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (dialog = findWindow(GtkDatePicker::dialogName)); }));
  Gtk::Widget* calendar = findByName(*dialog, "date-picker-calendar");
  ASSERT_NE(calendar, nullptr);
  gtk_calendar_select_month(GTK_CALENDAR(calendar->gobj()), 3, 2026);  // April
  gtk_calendar_select_day(GTK_CALENDAR(calendar->gobj()), 2);
  EXPECT_FALSE(gtk_widget_get_sensitive(
      gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog->gobj()), GTK_RESPONSE_ACCEPT)));
  gtk_dialog_response(GTK_DIALOG(dialog->gobj()), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_EQ(result, std::nullopt);
}

TEST(LicensePageTest, ListsEveryRegisteredNoticeAndShowsItsText) {
  LicenseRegistry::clear();
  LicenseRegistry::add("Noto Sans", "SIL Open Font License 1.1");
  LicenseRegistry::add("GLib", "LGPL-2.1-or-later");
  LicenseRegistry::add("GLib", "a second notice of the same package");
  ASSERT_EQ(LicenseRegistry::notices().size(), 3u);
  EXPECT_EQ(LicenseRegistry::notices()[1].text, "LGPL-2.1-or-later");

  GtkLicensePage page([] { return static_cast<GtkWindow*>(nullptr); });
  bool done = false;
  detach(showLicenses(page, done));
  Gtk::Window* dialog = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (dialog = findWindow(GtkLicensePage::dialogName)); }));
  Gtk::Widget* list = findByName(*dialog, "license-list");
  Gtk::Widget* text = findByName(*dialog, "license-text");
  ASSERT_TRUE(list && text);
  EXPECT_EQ(dialog->get_title(), "Lizenzen");
  auto* version = dynamic_cast<Gtk::Label*>(findByName(*dialog, "license-version"));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->get_text(), "1.2.0 (57)");
  auto* close = dynamic_cast<Gtk::Button*>(findByName(*dialog, "license-close"));
  ASSERT_TRUE(close);
  EXPECT_EQ(close->get_label(), "Schließen");
  GList* rows = gtk_container_get_children(GTK_CONTAINER(list->gobj()));
  EXPECT_EQ(g_list_length(rows), 3u);
  g_list_free(rows);

  auto shownText = [&] {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text->gobj()));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* chars = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result(chars);
    g_free(chars);
    return result;
  };
  EXPECT_EQ(shownText(), "SIL Open Font License 1.1");
  gtk_list_box_select_row(GTK_LIST_BOX(list->gobj()),
                          gtk_list_box_get_row_at_index(GTK_LIST_BOX(list->gobj()), 1));
  EXPECT_EQ(shownText(), "LGPL-2.1-or-later");

  EXPECT_FALSE(done);
  gtk_dialog_response(GTK_DIALOG(dialog->gobj()), GTK_RESPONSE_CLOSE);
  EXPECT_TRUE(pumpUntil([&] { return done; }));
  LicenseRegistry::clear();
}

TEST(UrlOpenerTest, OnlyPlainWebMailAndFileLinksAreOpened) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://example.org/support?x=1#top", true},
      {"http://example.org", true},
      {"mailto:help@example.org", true},
      {"file:///home/user/report.pdf", true},
      {"HTTPS://example.org", true},
      {"javascript:alert(1)", false},
      {"ftp://example.org/file", false},
      {"https://", false},
      {"https://exa mple.org", false},
      {"https://example.org/\n--help", false},
      {"file:relative/path", false},
      {"mailto:", false},
      {"-h", false},
      {"", false},
  };
  for (const auto& [url, openable] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(UrlOpenerPlugin::isOpenable(url), openable);
  }

  auto [host, app] = BinaryMessenger::createPair();
  ChannelUrlOpener opener(*app);
  std::optional<Failure> failure;
  bool done = false;
  detach(openLink(opener, "https://example.org", failure, done));
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  ASSERT_TRUE(failure) << "without the host's plugin nobody opens links";
  EXPECT_EQ(failure->code(), MethodResult::noHandlerCode);

  UrlOpenerPlugin plugin(*host, [] { return static_cast<GtkWindow*>(nullptr); });
  failure.reset();
  done = false;
  detach(openLink(opener, "javascript:alert(1)", failure, done));
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), FailureKind::Format);

  // The plugin checks on its own, whoever calls it.
  MethodChannel raw(*app, UrlOpenerPlugin::channel);
  EXPECT_EQ(blockOn(raw.call("open", "javascript:alert(1)")),
            MethodResult::error({"arguments", "Unsupported link", {}}));
  EXPECT_EQ(blockOn(raw.call("open", 42)).error().code, "arguments");
  EXPECT_EQ(blockOn(raw.call("launch", "https://example.org")).kind(),
            MethodResult::Kind::NotImplemented);
}

}  // namespace
}  // namespace pelmora
