// SPDX-License-Identifier: GPL-3.0-or-later
// The screen kit in a real window root: control names as tools and screen readers see them, the
// page scaffold on the window's screen stack, the confirmation and notice dialogs, and the
// window's transient message on a clock under the test's control.
#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/navigation/leavable_screen.h"
#include "app/screens/pelmora_app.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/dialogs.h"
#include "app/widgets/kit/message_bar.h"
#include "app/widgets/kit/page.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"
#include "toolkit/completion.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::findByName;
using testing::pumpUntil;
using testing::settle;

std::string accessibleId(Gtk::Widget& widget) {
  const char* id = atk_object_get_accessible_id(widget.get_accessible()->gobj());
  return id ? id : "";
}

std::string accessibleName(Gtk::Widget& widget) {
  const char* name = atk_object_get_name(widget.get_accessible()->gobj());
  return name ? name : "";
}

TEST(ControlNameTest, GivesTheIdentifierToToolsAndTheNameToScreenReaders) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Gtk::Widget>()> make;
    const char* id;
    const char* name;
    const char* announced;
  };
  const Case cases[] = {
      {"an icon button", [] { return std::make_unique<Gtk::Button>(); }, "settings", "Settings",
       "Settings"},
      {"an entry", [] { return std::make_unique<Gtk::Entry>(); }, "search", "Search notes",
       "Search notes"},
      {"a label that names itself", [] { return std::make_unique<Gtk::Label>("Hello"); },
       "greeting", "", "Hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Gtk::Widget> widget = c.make();
    nameControl(*widget, c.id, c.name);
    EXPECT_EQ(widget->get_name(), c.id);
    EXPECT_EQ(accessibleId(*widget), c.id);
    EXPECT_EQ(accessibleName(*widget), c.announced);
  }

  Gtk::Button button;
  nameControl(button, "sync-button", "Sync now");
  nameControl(button, "sync", "Sync");
  EXPECT_EQ(button.get_name(), "sync") << "naming again replaces the identifier";
  EXPECT_EQ(accessibleId(button), "sync");
  EXPECT_EQ(accessibleName(button), "Sync");
  setAccessibleName(button, "Syncing");
  EXPECT_EQ(accessibleName(button), "Syncing");
  EXPECT_EQ(accessibleId(button), "sync") << "a new accessible name keeps the identifier";
}

// Hands the outcome of a question to the test.
Task<void> answerInto(Task<bool> asked, std::optional<bool>& answer) {
  answer = co_await std::move(asked);
}

Task<void> noteClosed(Task<void> shown, bool& closed) {
  co_await std::move(shown);
  closed = true;
}

class ScreenKitTest : public testing::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_TRUE(setConfig("language", "en"));
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.clock = &clock;
    options.home = [this](PelmoraApp&) {
      home = Gtk::make_managed<Gtk::Label>("home");
      return home;
    };
    app = std::make_unique<PelmoraApp>(std::move(options));
    window.add(*app);
    window.set_default_size(640, 480);
    window.show_all();
    settle();
  }
  void TearDown() override {
    window.remove();
    app.reset();
  }

  // The dialog named `name`, or null when there is none.
  static Gtk::Dialog* dialogNamed(const std::string& name) {
    for (Gtk::Window* toplevel : Gtk::Window::list_toplevels()) {
      if (toplevel->get_name() == name) return dynamic_cast<Gtk::Dialog*>(toplevel);
    }
    return nullptr;
  }
  static Gtk::Button& buttonNamed(Gtk::Widget& root, const std::string& name) {
    auto* button = dynamic_cast<Gtk::Button*>(findByName(root, name));
    if (!button) throw std::runtime_error("no button " + name);
    return *button;
  }

  Gtk::Window window;
  std::unique_ptr<PelmoraApp> app;
  Gtk::Label* home = nullptr;
};

// Pango would add a hyphen where it breaks a long word ("ohne_L-eerzeichen"); a styled label
// breaks the word without one, in every style.
TEST(TextStyleTest, BreaksLongWordsWithoutInsertingHyphens) {
  for (const TextStyle style :
       {TextStyle::Display, TextStyle::Headline, TextStyle::PageTitle, TextStyle::CardTitle,
        TextStyle::Body, TextStyle::Strong, TextStyle::Label, TextStyle::SmallLabel,
        TextStyle::Small, TextStyle::Caption, TextStyle::Overline, TextStyle::Code,
        TextStyle::Badge, TextStyle::Status}) {
    SCOPED_TRACE(static_cast<int>(style));
    Gtk::Label label;
    styleText(label, style, TextMark::StruckThrough);
    PangoAttrList* attributes = gtk_label_get_attributes(label.gobj());
    ASSERT_NE(attributes, nullptr);
    int hyphens = -1;
    PangoAttrList* found = pango_attr_list_filter(
        attributes,
        [](PangoAttribute* attribute, gpointer hyphensOut) -> gboolean {
          if (attribute->klass->type != PANGO_ATTR_INSERT_HYPHENS) return FALSE;
          *static_cast<int*>(hyphensOut) = reinterpret_cast<PangoAttrInt*>(attribute)->value;
          return FALSE;
        },
        &hyphens);
    if (found) pango_attr_list_unref(found);
    EXPECT_EQ(hyphens, 0) << "the label may insert hyphens";
  }
}

// User text lines up on the side its script starts on, whatever the interface language.
TEST(ContentTextTest, AlignsToTheSideTheTextsScriptStartsOn) {
  const struct {
    const char* text;
    bool rightAligned;
  } cases[] = {
      {"Shopping on Friday", false},
      {"قائمة التسوق", true},
      {"רשימת קניות", true},
      {"2026: قائمة", true},
      {"🧺 Picknick", false},
      {"买东西", false},
      {"", false},
      {"Notiz \xd7\x9c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Gtk::Label label;
    setContentText(label, c.text);
    EXPECT_EQ(label.get_text(), c.text);
    EXPECT_EQ(label.get_xalign(), c.rightAligned ? 1.0f : 0.0f);
    EXPECT_EQ(label.get_justify(), c.rightAligned ? Gtk::JUSTIFY_RIGHT : Gtk::JUSTIFY_LEFT);
  }
}

TEST_F(ScreenKitTest, APageLeavesTheStackByItsBackButton) {
  auto* page = Gtk::make_managed<Page>("demo-page");
  page->setTitle("Demo");
  app->stack().push(*page);
  settle();
  Gtk::Button& back = page->backButton();
  EXPECT_EQ(back.get_name(), "back");
  EXPECT_EQ(accessibleName(back), "Back") << "in the language of the window it was put in";
  EXPECT_EQ(page->titleLabel().get_name(), "screen-title");

  back.clicked();
  settle();
  EXPECT_EQ(app->stack().depth(), 1u);
  EXPECT_EQ(app->stack().top(), home);
}

TEST_F(ScreenKitTest, AScreensOwnBackStepComesFirst) {
  auto* page = Gtk::make_managed<Page>("demo-page");
  int asked = 0;
  page->onBack([&] { ++asked; });
  app->stack().push(*page);
  settle();
  page->backButton().clicked();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(app->stack().top(), page) << "the screen decides whether to leave";
  page->leave();
  settle();
  EXPECT_EQ(app->stack().top(), home);
}

// Every page goes back by the keyboard as GNOME applications do, without code of its own.
TEST_F(ScreenKitTest, EscapeAndAltLeftGoBackFromTheTopPage) {
  struct Case {
    const char* what;
    guint key;
    GdkModifierType modifiers;
    bool back;
  };
  const Case cases[] = {
      {"Escape", GDK_KEY_Escape, GdkModifierType(0), true},
      {"Alt+Left", GDK_KEY_Left, GDK_MOD1_MASK, true},
      {"Alt+Left on the keypad", GDK_KEY_KP_Left, GDK_MOD1_MASK, true},
      {"Left", GDK_KEY_Left, GdkModifierType(0), false},
      {"Ctrl+Escape", GDK_KEY_Escape, GDK_CONTROL_MASK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* lower = Gtk::make_managed<Page>("lower-page");
    auto* upper = Gtk::make_managed<Page>("upper-page");
    app->stack().push(*lower);
    app->stack().push(*upper);
    settle();
    testing::pressKey(window, c.key, c.modifiers);
    settle();
    EXPECT_EQ(app->stack().top(), c.back ? lower : upper) << "one step, from the top page";
    while (app->stack().pop()) {
    }
    settle();
  }

  // Not while the page offers no way back.
  auto* busy = Gtk::make_managed<Page>("busy-page");
  app->stack().push(*busy);
  busy->backButton().set_sensitive(false);
  settle();
  testing::pressKey(window, GDK_KEY_Escape);
  settle();
  EXPECT_EQ(app->stack().top(), busy);
  app->stack().pop();
  auto* first = Gtk::make_managed<Page>("first-page", Page::Options{.backButton = false});
  app->stack().push(*first);
  settle();
  testing::pressKey(window, GDK_KEY_Escape);
  settle();
  EXPECT_EQ(app->stack().top(), first);
}

// What a page with unsaved work was asked and answers; it outlives the page.
struct Draft {
  int asked = 0;
  bool mayLeave = false;
  Completion answer;
};

// A page with unsaved work, which answers whether it may close.
class DraftPage : public Page, public LeavableScreen {
 public:
  explicit DraftPage(Draft& draft) : Page("draft-page"), _draft(draft) {}

  Task<bool> prepareToLeave() override {
    ++_draft.asked;
    co_await _draft.answer.wait();
    co_return _draft.mayLeave;
  }

 private:
  Draft& _draft;
};

TEST_F(ScreenKitTest, APageWithUnsavedWorkIsAskedBeforeItGoes) {
  Draft draft;
  auto* page = Gtk::make_managed<DraftPage>(draft);
  app->stack().push(*page);
  settle();
  testing::pressKey(window, GDK_KEY_Escape);
  page->backButton().clicked();
  settle();
  EXPECT_EQ(draft.asked, 1) << "asked once while the first question is open";
  draft.answer.signal();
  settle();
  EXPECT_EQ(app->stack().top(), page) << "it declined";

  draft.mayLeave = true;
  testing::pressKey(window, GDK_KEY_Left, GDK_MOD1_MASK);
  settle();
  EXPECT_EQ(draft.asked, 2);
  EXPECT_EQ(app->stack().top(), home);
}

TEST_F(ScreenKitTest, APageNamesItsContentArea) {
  for (const bool scrolling : {true, false}) {
    SCOPED_TRACE(scrolling ? "scrolling" : "fixed");
    Page page("demo-page", Page::Options{.backButton = true, .scrolling = scrolling});
    Gtk::Widget* area = findByName(page, "demo-page-content");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(accessibleId(*area), "demo-page-content");
    if (scrolling) {
      EXPECT_NE(dynamic_cast<Gtk::ScrolledWindow*>(area), nullptr);
      EXPECT_TRUE(page.content().is_ancestor(*area));
    } else {
      EXPECT_EQ(area, &page.content());
    }
  }
}

TEST_F(ScreenKitTest, ConfirmIsTrueOnlyWhenTheUserConfirms) {
  struct Case {
    const char* how;
    bool destructive;
    std::function<void(Gtk::Dialog&)> answer;
    bool confirmed;
  };
  const Case cases[] = {
      {"the cancel button", true, [](Gtk::Dialog& d) { buttonNamed(d, "q-cancel").clicked(); },
       false},
      {"Escape", false, [](Gtk::Dialog& d) { testing::pressKey(d, GDK_KEY_Escape); }, false},
      {"closing the dialog", true,
       [](Gtk::Dialog& d) { gtk_dialog_response(d.gobj(), GTK_RESPONSE_DELETE_EVENT); }, false},
      {"the confirm button", false, [](Gtk::Dialog& d) { buttonNamed(d, "q-confirm").clicked(); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::optional<bool> answer;
    Question question{.id = "q",
                      .title = "Delete entry?",
                      .message = "It goes from every device.",
                      .confirmLabel = "Delete",
                      .destructive = c.destructive};
    detach(answerInto(confirm(*home, std::move(question)), answer));
    Gtk::Dialog* dialog = dialogNamed("q-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->get_visible());
    EXPECT_TRUE(dialog->get_modal());
    EXPECT_EQ(dialog->get_transient_for(), &window);
    EXPECT_TRUE(dialog->get_style_context()->has_class(app->styleClass()))
        << "the dialog wears the window's theme";
    auto* text = dynamic_cast<Gtk::Label*>(findByName(*dialog, "q-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->get_text(), "It goes from every device.");

    Gtk::Button& cancel = buttonNamed(*dialog, "q-cancel");
    Gtk::Button& accept = buttonNamed(*dialog, "q-confirm");
    EXPECT_EQ(accessibleName(cancel), "Cancel");
    const std::vector<Gtk::Widget*> order = cancel.get_parent()->get_children();
    EXPECT_LT(std::find(order.begin(), order.end(), &cancel),
              std::find(order.begin(), order.end(), &accept))
        << "the cancelling button comes first";
    EXPECT_EQ(accept.get_style_context()->has_class("destructive-action"), c.destructive);
    EXPECT_EQ(dialog->get_default_widget(), c.destructive ? &cancel : &accept)
        << "Return never chooses a destructive answer";

    c.answer(*dialog);
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.confirmed);
    EXPECT_EQ(dialogNamed("q-dialog"), nullptr) << "the dialog is gone";
  }
}

TEST_F(ScreenKitTest, InformCompletesWhenTheNoticeIsClosed) {
  bool closed = false;
  Notice notice{.id = "n", .title = "Details", .message = "Disk full", .selectable = true};
  detach(noteClosed(inform(*home, std::move(notice)), closed));
  Gtk::Dialog* dialog = dialogNamed("n-dialog");
  ASSERT_NE(dialog, nullptr);
  auto* text = dynamic_cast<Gtk::Label*>(findByName(*dialog, "n-text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->get_text(), "Disk full");
  EXPECT_TRUE(text->get_selectable());
  settle();
  EXPECT_FALSE(closed);
  buttonNamed(*dialog, "n-ok").clicked();
  ASSERT_TRUE(pumpUntil([&] { return closed; }));
  EXPECT_EQ(dialogNamed("n-dialog"), nullptr);
}

// A failure's details fit a dialog of a readable size: a short text does not squeeze it, and a
// long path without spaces wraps inside it instead of widening it.
TEST_F(ScreenKitTest, ANoticeKeepsAReadableSizeForShortAndLongDetails) {
  const std::string path = "File system: Cannot read file (/home/user/" + std::string(240, 'x') +
                           "/workspace.json: Permission denied)";
  for (const std::string& message : {std::string("Format: Invalid JSON"), path}) {
    SCOPED_TRACE(message.size());
    bool closed = false;
    Notice notice{.id = "n", .title = "Details", .message = message, .selectable = true};
    detach(noteClosed(inform(*home, std::move(notice)), closed));
    Gtk::Dialog* dialog = dialogNamed("n-dialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return dialog->get_mapped(); }));
    settle();
    EXPECT_GE(dialog->get_allocated_width(), 420);
    EXPECT_LE(dialog->get_allocated_width(), 720) << "the text widens the dialog";
    auto* text = dynamic_cast<Gtk::Label*>(findByName(*dialog, "n-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->get_allocated_height(), 48);
    buttonNamed(*dialog, "n-ok").clicked();
    ASSERT_TRUE(pumpUntil([&] { return closed; }));
  }
}

TEST_F(ScreenKitTest, AMessageShowsForAWhileAndANewOneStartsTheTimeAgain) {
  const MessageBar& bar = app->messages();
  EXPECT_EQ(bar.text(), "");
  showMessage(*home, "Content copied.");
  EXPECT_EQ(bar.text(), "Content copied.");
  EXPECT_TRUE(bar.get_reveal_child());
  clock.advance(MessageBar::kShownFor - 1s);
  EXPECT_EQ(bar.text(), "Content copied.");

  showMessage(*home, "Could not copy.");
  EXPECT_EQ(bar.text(), "Could not copy.") << "a new message replaces the one shown";
  clock.advance(MessageBar::kShownFor - 1s);
  EXPECT_EQ(bar.text(), "Could not copy.") << "and is shown for the whole time";
  clock.advance(1s);
  EXPECT_EQ(bar.text(), "");
  EXPECT_FALSE(bar.get_reveal_child());

  Gtk::Label loose("in no window");
  showMessage(loose, "Nowhere to go");
  EXPECT_EQ(bar.text(), "");
}

}  // namespace
}  // namespace pelmora
