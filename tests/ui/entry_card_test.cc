// SPDX-License-Identifier: GPL-3.0-or-later
// The home screen's entry card, built in a real window root with a real controller: what each
// section shows, the marks of the header, the idea check box and rebinding a recycled card.
#include "app/screens/home/entry_card.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/grid.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/window.h>
#include <pango/pango.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/models/calendar_date.h"
#include "app/screens/pelmora_app.h"
#include "app/widgets/compact_date.h"
#include "app/widgets/recipe_thumbnail.h"
#include "tests/services/test_pictures.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"

namespace pelmora {
namespace {

using std::chrono::year_month_day;
using Texts = std::vector<std::string>;

constexpr const char* kModified = "2026-03-04T12:00:00.000Z";

// The local day of kModified, which the footer and the diary preview show.
year_month_day modifiedDay() {
  using namespace std::chrono;
  return calendarDay(sys_days{year{2026} / March / 4} + hours{12});
}

bool shownOnScreen(Gtk::Widget& widget, Gtk::Widget& root) {
  for (Gtk::Widget* at = &widget; at; at = at->get_parent()) {
    if (!at->get_visible()) return false;
    if (at == &root) return true;
  }
  return true;
}

// The texts of the labels below `root` that are shown, in order.
void collectTexts(Gtk::Widget& widget, Gtk::Widget& root, Texts& out) {
  if (!shownOnScreen(widget, root)) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectTexts(*child, root, out);
  }
}

bool struckThrough(Gtk::Label& label) {
  PangoAttrList* list = gtk_label_get_attributes(label.gobj());
  if (!list) return false;
  bool struck = false;
  GSList* attributes = pango_attr_list_get_attributes(list);
  for (GSList* at = attributes; at; at = at->next) {
    auto* attribute = static_cast<PangoAttribute*>(at->data);
    if (attribute->klass->type == PANGO_ATTR_STRIKETHROUGH) {
      struck = struck || reinterpret_cast<PangoAttrInt*>(attribute)->value != 0;
    }
  }
  g_slist_free_full(attributes, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  return struck;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

ValueList items(std::initializer_list<std::pair<const char*, bool>> rows) {
  ValueList list;
  int id = 0;
  for (const auto& [text, checked] : rows) {
    list.push_back(ValueMap{{"id", std::to_string(++id)}, {"text", text}, {"checked", checked}});
  }
  return list;
}

ValueMap sealedDiary(const std::string& id) {
  return ValueMap{{"version", 1},
                  {"algorithm", "AES-256-GCM"},
                  {"kdf", "PBKDF2-HMAC-SHA256"},
                  {"iterations", 600000},
                  {"entryId", id},
                  {"salt", "c2FsdA=="},
                  {"nonce", "bm9uY2U="},
                  {"ciphertext", "Y2lwaGVy"},
                  {"mac", "bWFj"}};
}

class EntryCardTest : public testing::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_TRUE(setConfig("language", "en"));
  }

  void makeCard() {
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.clock = &clock;
    options.home = [](PelmoraApp&) { return Gtk::make_managed<Gtk::Label>(); };
    app = std::make_unique<PelmoraApp>(std::move(options));
    card = std::make_unique<EntryCard>(*app);
    // The card sits in the window root, as in the home screen's grid, and is drawn.
    app->add_overlay(*card);
    card->set_size_request(360, EntryCard::cardHeight(1));
    window.add(*app);
    window.show_all();
    testing::settle();
  }

  // An entry of `section` with the required keys and `extra`, listed from `notebook`.
  HomeEntry entry(const std::string& section, const std::string& title, ValueMap extra = {},
                  bool conflicted = false) {
    const std::string id = "entry" + std::to_string(++_entries);
    ValueMap data{{"id", id},
                  {"section", section},
                  {"title", title},
                  {"body", ""},
                  {"done", false},
                  {"tags", ValueList{}},
                  {"createdUtc", kModified},
                  {"modifiedUtc", kModified}};
    for (auto& [key, value] : extra) data.set(key, value);
    RevisionPtr revision = notebook.put("item:" + id, Value(std::move(data)));
    return HomeEntry{revision, revision, conflicted};
  }

  void bind(const HomeEntry& shown) {
    card->bind(shown, notebook);
    testing::settle();
  }

  Texts shownTexts(const std::string& name) {
    Gtk::Widget* root = testing::findByName(*card, name);
    EXPECT_NE(root, nullptr) << name;
    Texts texts;
    if (root) collectTexts(*root, *card, texts);
    return texts;
  }
  Gtk::Label& title() { return *dynamic_cast<Gtk::Label*>(named("entry-card-title")); }
  Gtk::Widget* named(const std::string& name) { return testing::findByName(*card, name); }
  bool shown(const std::string& name) {
    Gtk::Widget* widget = named(name);
    return widget && shownOnScreen(*widget, *card);
  }

  Notebook notebook;
  Gtk::Window window;
  std::unique_ptr<PelmoraApp> app;
  std::unique_ptr<EntryCard> card;

 private:
  int _entries = 0;
};

TEST_F(EntryCardTest, ListsShowTheirOpenItemsAndHowManyMore) {
  makeCard();
  struct Case {
    const char* name;
    const char* section;
    ValueMap extra;
    Texts preview;
  };
  const Case cases[] = {
      {"six open items",
       "shopping",
       {{"shoppingStore", "Market"},
        {"shoppingItems", items({{"milk", false},
                                 {"eggs", false},
                                 {"tea", true},
                                 {"bread", false},
                                 {"rice", false},
                                 {"salt", false},
                                 {"figs", false}})}},
       {"Market", "☐ milk", "☐ eggs", "☐ bread", "☐ rice", "… and 2 more"}},
      {"everything checked",
       "shopping",
       {{"shoppingItems", items({{"milk", true}, {"eggs", true}})}},
       {"Everything checked"}},
      // A list nobody has filled yet has nothing checked off.
      {"no items at all", "shopping", {}, {}},
      {"an empty item list", "packing", {{"shoppingItems", ValueList{}}}, {}},
      {"a packing list of four, one line each",
       "packing",
       {{"shoppingItems",
         items({{"socks", false}, {"two\nlines", false}, {"map", true}, {"hat", false}})}},
       {"☐ socks", "☐ two lines", "☐ hat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bind(entry(c.section, "List", c.extra));
    EXPECT_EQ(shownTexts("entry-card-preview"), c.preview);
  }
}

TEST_F(EntryCardTest, PreviewsTextByItsSection) {
  makeCard();
  struct Case {
    const char* name;
    const char* section;
    ValueMap extra;
    Texts preview;
  };
  const Case cases[] = {
      {"a note's body", "note", {{"body", "First line\nsecond"}}, {"First line\nsecond"}},
      {"four lines at most", "note", {{"body", "1\n2\n3\n4\n5\n6"}}, {"1\n2\n3\n4"}},
      {"a long body cut between characters, not inside one",
       "note",
       {{"body", repeated("é", 2000)}},
       {repeated("é", 240) + "…"}},
      {"trip rows when the body is empty",
       "travel",
       {{"travelEvents",
         ValueList{
             ValueMap{{"id", "a"},
                      {"text", "Lisbon"},
                      {"checked", false},
                      {"date", ""},
                      {"body", "Tram 28"}},
             ValueMap{{"id", "b"},
                      {"text", "Porto"},
                      {"checked", false},
                      {"date", ""},
                      {"body", "Bridge"}},
             ValueMap{
                 {"id", "c"}, {"text", "Home"}, {"checked", false}, {"date", ""}, {"body", ""}}}}},
       {"Lisbon\nTram 28\nPorto\nBridge"}},
      {"homework's subject above the body",
       "homework",
       {{"subject", "Mathematics"}, {"body", "Page 12"}},
       {"Mathematics", "Page 12"}},
      {"a recipe's ingredient count",
       "recipe",
       {{"body", "Stir."}, {"recipeIngredients", ValueList{"1 egg", "2 cups flour", "salt"}}},
       {"Stir.", "3 ingredients"}},
      {"a recipe without ingredients", "recipe", {{"recipeIngredients", ValueList{}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bind(entry(c.section, "Entry", c.extra));
    EXPECT_EQ(shownTexts("entry-card-preview"), c.preview);
  }
}

TEST_F(EntryCardTest, ADiaryShowsOnlyItsDateInTheMediumForm) {
  ASSERT_TRUE(setConfig("language", "de"));
  makeCard();
  bind(entry("diary", "", {{"protectedDiary", sealedDiary("entry1")}}));
  EXPECT_EQ(title().get_text(), "Geschütztes Tagebuch");
  EXPECT_EQ(shownTexts("entry-card-preview"), Texts{mediumDate("de", modifiedDay())});
  EXPECT_EQ(shownTexts("entry-card-footer"), Texts{compactDate("de", modifiedDay())});
}

TEST_F(EntryCardTest, TitlesMarksAndStrikeThrough) {
  makeCard();
  struct Case {
    const char* name;
    const char* section;
    const char* title;
    ValueMap extra;
    bool conflicted;
    std::string shownTitle;
    bool struck;
    Texts marks;              // the named marks of the header that are shown
    std::string description;  // what a screen reader says after the title
  };
  const Case cases[] = {
      {"untitled note", "note", "", {}, false, "Untitled", false, {}, "Notes"},
      {"done task",
       "task",
       "Pay",
       {{"done", true}},
       false,
       "Pay",
       true,
       {"entry-card-done"},
       "Tasks, Completed"},
      {"done idea: the box instead of the mark",
       "idea",
       "Kite",
       {{"done", true}},
       false,
       "Kite",
       true,
       {"idea-done"},
       "Ideas"},
      {"flagged note in conflict",
       "note",
       "Both",
       {{"flag", "red"}},
       true,
       "Both",
       false,
       {"entry-card-conflict", "entry-card-flag"},
       "Notes, Conflict, Flag: Red"},
      {"no flag on shopping lists",
       "shopping",
       "Shop",
       {{"flag", "red"}},
       false,
       "Shop",
       false,
       {},
       "Shopping lists"},
      {"no flag on homework",
       "homework",
       "Essay",
       {{"flag", "blue"}},
       false,
       "Essay",
       false,
       {},
       "Homework"},
      {"the star, not the flag, on a favourite recipe",
       "recipe",
       "Soup",
       {{"flag", "green"}, {"favorite", true}},
       false,
       "Soup",
       false,
       {"entry-card-favorite"},
       "Recipes, Favorite"},
  };
  const char* markNames[] = {"entry-card-conflict", "entry-card-flag", "entry-card-favorite",
                             "idea-done", "entry-card-done"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bind(entry(c.section, c.title, c.extra, c.conflicted));
    EXPECT_EQ(title().get_text(), c.shownTitle);
    EXPECT_EQ(struckThrough(title()), c.struck);
    Texts marks;
    for (const char* mark : markNames) {
      if (shown(mark)) marks.push_back(mark);
    }
    EXPECT_EQ(marks, c.marks);
    const char* description = atk_object_get_description(card->get_accessible()->gobj());
    EXPECT_STREQ(description, c.description.c_str());
  }
}

TEST_F(EntryCardTest, SnippetLineDueBadgeAndFooter) {
  makeCard();
  const std::string date = compactDate("en", modifiedDay());
  struct Case {
    const char* name;
    const char* section;
    ValueMap extra;
    Texts code;
    bool due;
    std::string footer;
  };
  const Case cases[] = {
      {"a snippet in Python",
       "snippet",
       {{"codeLanguage", "Python"}, {"body", "a = 1\nb = 2\nprint(a + b)"}},
       {"Python · 3 lines"},
       false,
       date},
      {"a snippet without language", "snippet", {{"body", "x"}}, {"Code · 1 line"}, false, date},
      {"tags instead of the date",
       "note",
       {{"tags", ValueList{"work", "home"}}},
       {},
       false,
       "#work  #home"},
      {"a shopping list keeps the date",
       "shopping",
       {{"tags", ValueList{"weekly"}}},
       {},
       false,
       date},
      {"a task with a due date", "task", {{"dueDate", "2026-03-10"}}, {}, true, date},
      {"homework with a due date", "homework", {{"dueDate", "2026-03-10"}}, {}, true, date},
      {"no badge on notes", "note", {{"dueDate", "2026-03-10"}}, {}, false, date},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bind(entry(c.section, "Entry", c.extra));
    EXPECT_EQ(shownTexts("entry-card-code"), c.code);
    EXPECT_EQ(shownTexts("entry-card-footer"), Texts{c.footer});
    const Texts badge = shownTexts("entry-card-due");
    if (c.due) {
      ASSERT_EQ(badge.size(), 1u);
      EXPECT_NE(badge[0].find(compactDate(
                    "en", {std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{10}})),
                std::string::npos);
    } else {
      EXPECT_EQ(badge, Texts{});
    }
  }
}

TEST_F(EntryCardTest, TheDueBadgeRunsOnTheWindowsClock) {
  makeCard();
  bind(entry("task", "Today", {{"dueDate", calendarDate(calendarDay(clock.nowUtc()))}}));
  ASSERT_EQ(shownTexts("entry-card-due").size(), 1u);
  EXPECT_TRUE(shownTexts("entry-card-due")[0].starts_with("Due today"));
  clock.advance(std::chrono::hours(24));
  testing::settle();
  EXPECT_TRUE(shownTexts("entry-card-due")[0].starts_with("Overdue"));
}

TEST_F(EntryCardTest, RebindingLeavesNothingOfTheEntryBefore) {
  makeCard();
  const std::string picture = base64Encode(testing::encodedPicture("png", 120, 80));
  const std::string hash = attachmentHash(base64Decode(picture));
  notebook.setAttachmentBlob(hash, picture);
  const ValueList pictureRef = {
      ValueMap{{"hash", hash}, {"name", "cake.png"}, {"mime", "image/png"}, {"size", 100}}};

  bind(entry("shopping", "Weekly",
             {{"flag", "red"},
              {"shoppingStore", "Market"},
              {"shoppingItems",
               items({{"a", false}, {"b", false}, {"c", false}, {"d", false}, {"e", false}})}}));
  bind(entry("recipe", "Cake",
             {{"attachments", pictureRef}, {"recipeIngredients", ValueList{"x"}}}));
  ASSERT_TRUE(shown("entry-card-thumbnail"));
  auto* thumbnail = dynamic_cast<RecipeThumbnail*>(named("entry-card-thumbnail"));
  ASSERT_TRUE(
      testing::pumpUntil([&] { return thumbnail->state() != RecipeThumbnail::State::decoding; }));
  EXPECT_EQ(thumbnail->state(), RecipeThumbnail::State::picture);

  bind(entry("note", "Plain", {{"body", "Just text"}}));
  EXPECT_EQ(shownTexts("entry-card-preview"), Texts{"Just text"});
  EXPECT_FALSE(shown("entry-card-thumbnail"));
  EXPECT_FALSE(shown("entry-card-flag"));
  EXPECT_EQ(title().get_text(), "Plain");

  // A picture whose blob is missing is not shown; the next existing one is.
  const ValueList refs = {
      ValueMap{
          {"hash", std::string(64, 'a')}, {"name", "gone.png"}, {"mime", "image/png"}, {"size", 1}},
      ValueMap{{"hash", hash}, {"name", "cake.png"}, {"mime", "image/png"}, {"size", 100}}};
  bind(entry("note", "Pictures", {{"attachments", refs}}));
  EXPECT_TRUE(shown("entry-card-thumbnail"));
  EXPECT_EQ(thumbnail->get_accessible()->get_name(), "cake.png");

  // Another picture is decoded; the first one, coming back into view, shows at once.
  const std::string other = base64Encode(testing::encodedPicture("png", 64, 64, 0x208040));
  const std::string otherHash = attachmentHash(base64Decode(other));
  notebook.setAttachmentBlob(otherHash, other);
  bind(entry(
      "recipe", "Salad",
      {{"attachments",
        ValueList{ValueMap{
            {"hash", otherHash}, {"name", "salad.png"}, {"mime", "image/png"}, {"size", 100}}}}}));
  ASSERT_TRUE(
      testing::pumpUntil([&] { return thumbnail->state() != RecipeThumbnail::State::decoding; }));
  card->bind(entry("recipe", "Cake again", {{"attachments", pictureRef}}), notebook);
  EXPECT_EQ(thumbnail->state(), RecipeThumbnail::State::picture);
  EXPECT_EQ(thumbnail->get_accessible()->get_name(), "cake.png");
}

TEST_F(EntryCardTest, TheIdeaCheckBoxStoresThroughTheController) {
  SaveItemRequest request;
  request.section = "idea";
  request.title = "Kite";
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(request))));
  makeCard();
  auto listed = [&] {
    const Notebook& current = controller->notebook();
    RevisionPtr revision = current.items().front();
    return HomeEntry{revision, revision, false};
  };
  const HomeEntry first = listed();
  card->bind(first, controller->notebook());
  testing::settle();
  auto* box = dynamic_cast<Gtk::CheckButton*>(named("idea-done"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->get_label(), "Idea implemented");
  EXPECT_FALSE(box->get_active());

  int opened = 0;
  card->signalOpen().connect([&] { ++opened; });
  box->clicked();
  ASSERT_TRUE(testing::pumpUntil([&] { return listed().data().at("done").asBool(); }));
  EXPECT_EQ(opened, 0) << "ticking the box does not open the entry";

  // The card still shows the old revision: the controller refuses, and the box shows the data.
  box->clicked();
  ASSERT_TRUE(testing::pumpUntil([&] { return controller->error().has_value(); }));
  testing::pumpFor(5);
  EXPECT_TRUE(box->get_active());
  EXPECT_TRUE(listed().data().at("done").asBool());

  card->setBusy(true);
  EXPECT_FALSE(box->get_sensitive());
  card->setBusy(false);
  EXPECT_TRUE(box->get_sensitive());
  card->bind(HomeEntry{first.revision, first.shown, true}, controller->notebook());
  EXPECT_FALSE(box->get_sensitive()) << "an idea in conflict cannot be ticked";
}

TEST_F(EntryCardTest, OpensOnClickEnterAndSpace) {
  makeCard();
  bind(entry("note", "Open me"));
  int opened = 0;
  card->signalOpen().connect([&] { ++opened; });
  EXPECT_TRUE(card->get_can_focus());
  card->grab_focus();
  EXPECT_TRUE(testing::pressKey(*card, GDK_KEY_Return));
  EXPECT_TRUE(testing::pressKey(*card, GDK_KEY_space));
  EXPECT_FALSE(testing::pressKey(*card, GDK_KEY_a));
  EXPECT_EQ(opened, 2);

  testing::clickAt(*card, 20, 20);
  EXPECT_EQ(opened, 3);
}

// A screen reader presses the card as the push button it says it is.
TEST_F(EntryCardTest, AssistiveTechnologyPressesItAsAButton) {
  makeCard();
  bind(entry("note", "Press me"));
  int opened = 0;
  card->signalOpen().connect([&] { ++opened; });
  AtkObject* accessible = card->get_accessible()->gobj();
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_PUSH_BUTTON);
  EXPECT_STREQ(atk_object_get_name(accessible), "Press me");
  ASSERT_TRUE(ATK_IS_ACTION(accessible));
  AtkAction* action = ATK_ACTION(accessible);
  ASSERT_EQ(atk_action_get_n_actions(action), 1);
  EXPECT_STREQ(atk_action_get_name(action, 0), "click");
  EXPECT_TRUE(atk_action_do_action(action, 0));
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(atk_action_do_action(action, 1));
  card->set_sensitive(false);
  EXPECT_FALSE(atk_action_do_action(action, 0)) << "not while it cannot be clicked";
  EXPECT_EQ(opened, 1);

  // The marks say what they mean in the window's language.
  for (const auto& [mark, name] :
       {std::pair{"entry-card-conflict", "Conflict"}, std::pair{"entry-card-favorite", "Favorite"},
        std::pair{"entry-card-done", "Completed"}}) {
    EXPECT_STREQ(atk_object_get_name(named(mark)->get_accessible()->gobj()), name);
  }
}

// The idea check box inside a card is a stop of its own, after the card.
TEST_F(EntryCardTest, TabGoesFromTheCardToItsIdeaCheckBox) {
  makeCard();
  ASSERT_TRUE(testing::activate(window));
  Gtk::Widget* box = named("idea-done");
  ASSERT_NE(box, nullptr);
  bind(entry("idea", "Kite"));
  card->grab_focus();
  testing::pressKey(window, GDK_KEY_Tab);
  EXPECT_TRUE(box->is_focus());
  testing::pressKey(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(card->is_focus());
  testing::pressKey(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(box->is_focus()) << "coming back from the end, the box before the card";

  bind(entry("note", "Plain"));
  card->grab_focus();
  testing::pressKey(window, GDK_KEY_Tab);
  EXPECT_TRUE(card->is_focus()) << "a card without the box is one stop";
}

TEST_F(EntryCardTest, IsHoveredWhileThePointerIsOverIt) {
  makeCard();
  bind(entry("note", "Hover me"));
  struct Step {
    GdkEventType type;
    GdkNotifyType detail;
    bool hovered;
  };
  const Step steps[] = {
      {GDK_ENTER_NOTIFY, GDK_NOTIFY_NONLINEAR, true},
      {GDK_LEAVE_NOTIFY, GDK_NOTIFY_INFERIOR, true},  // onto the idea check box inside it
      {GDK_ENTER_NOTIFY, GDK_NOTIFY_INFERIOR, true},
      {GDK_LEAVE_NOTIFY, GDK_NOTIFY_NONLINEAR, false},
  };
  for (const Step& step : steps) {
    GdkEvent* event = gdk_event_new(step.type);
    event->crossing.window = GDK_WINDOW(g_object_ref(card->get_window()->gobj()));
    event->crossing.detail = step.detail;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                    gdk_window_get_display(event->crossing.window))));
    gtk_widget_event(GTK_WIDGET(card->gobj()), event);
    gdk_event_free(event);
    EXPECT_EQ((card->get_state_flags() & Gtk::STATE_FLAG_PRELIGHT) != 0, step.hovered)
        << step.type << " " << step.detail;
  }
}

TEST_F(EntryCardTest, CardHeightFollowsTheTextScale) {
  EXPECT_EQ(EntryCard::cardHeight(1), 330);
  EXPECT_EQ(EntryCard::cardHeight(1.25), 362);
  EXPECT_EQ(EntryCard::cardHeight(2), 458);
}

// Not a check: draws a grid of cards of every section in light and dark, German and Japanese,
// for looking at. Run with --gtest_also_run_disabled_tests; the pictures go to the folder named
// by PELMORA_SHOTS_DIR (the temporary folder when unset).
TEST_F(EntryCardTest, DISABLED_DrawsAGalleryOfEverySection) {
  const char* folder = std::getenv("PELMORA_SHOTS_DIR");
  const std::filesystem::path shots = folder ? folder : std::filesystem::temp_directory_path();
  const std::string picture = base64Encode(testing::encodedPicture("jpeg", 160, 120, 0xd08040));
  const std::string hash = attachmentHash(base64Decode(picture));
  notebook.setAttachmentBlob(hash, picture);
  const ValueList pictureRef = {
      ValueMap{{"hash", hash}, {"name", "tart.jpg"}, {"mime", "image/jpeg"}, {"size", 100}}};
  const ValueList trip = {ValueMap{{"id", "a"},
                                   {"text", "Lisbon"},
                                   {"checked", false},
                                   {"date", "2026-04-02"},
                                   {"body", "Tram 28 up to the castle, then pastries."}},
                          ValueMap{{"id", "b"},
                                   {"text", "Porto"},
                                   {"checked", false},
                                   {"date", "2026-04-04"},
                                   {"body", "Bridge at sunset"}}};
  const std::vector<HomeEntry> entries = {
      entry("note", "Ideas for the garden",
            {{"body",
              "Raised beds along the fence, herbs near the kitchen door and a small "
              "pond for the frogs. Ask about the compost bins."},
             {"tags", ValueList{"home", "garden"}},
             {"flag", "green"}}),
      entry("task", "Renew passport",
            {{"dueDate", "2026-03-01"}, {"flag", "red"}, {"body", "Photos, old passport, form."}}),
      entry("task", "File the tax return",
            {{"done", true}, {"dueDate", "2026-05-31"}, {"body", "All receipts are in."}}),
      entry("idea", "A lamp from an old colander",
            {{"body", "Drill, paint it copper."}, {"flag", "yellow"}}),
      entry("snippet", "Fibonacci",
            {{"codeLanguage", "Python"},
             {"body",
              "def fib(n):\n    a, b = 0, 1\n    for _ in range(n):\n        a, b = b, "
              "a + b\n    return a"}}),
      entry("shopping", "Weekend",
            {{"shoppingStore", "Farmers' market"},
             {"shoppingItems", items({{"Tomatoes", false},
                                      {"Basil", false},
                                      {"Eggs", true},
                                      {"Sourdough bread", false},
                                      {"Goat cheese", false},
                                      {"Apples", false},
                                      {"Honey", false}})},
             {"tags", ValueList{"weekly"}}}),
      entry("recipe", "Apricot tart",
            {{"attachments", pictureRef},
             {"favorite", true},
             {"body", "Blind-bake the crust for 15 minutes, then fill and bake."},
             {"recipeIngredients",
              ValueList{"250 g flour", "125 g butter", "1 egg", "600 g apricots"}},
             {"tags", ValueList{"dessert"}}}),
      entry("homework", "Fractions worksheet",
            {{"subject", "Mathematics"}, {"dueDate", "2026-03-12"}, {"body", "Exercises 3 to 7."}}),
      entry("packing", "Hiking weekend",
            {{"shoppingItems", items({{"Boots", false}, {"Rain jacket", false}, {"Map", true}})}}),
      entry("travel", "Portugal", {{"travelEvents", trip}, {"flag", "blue"}}),
      entry("journal", "Diary", {{"body", "A quiet morning; the first swallows are back."}}),
      entry("diary", "", {{"protectedDiary", sealedDiary("entry12")}}),
      entry("note", "", {{"body", "An entry without a title."}, {"flag", "purple"}}),
      entry("note", "Edited on two devices", {{"body", "Both versions are kept."}}, true),
      entry("idea", "Implemented idea", {{"done", true}, {"flag", "pink"}}),
      // Emoji and the scripts the bundled faces cover; right-to-left text aligns to the right.
      entry("note", "Picknick 🧺🍓 am See",
            {{"body", "Sonne ☀️, Regen 🌧️ oder Schnee ❄️?"}}),
      entry("note", "قائمة التسوق", {{"body", "خبز وحليب وبيض للفطور غدًا."}}),
      entry("note", "Ταξίδι στην Αθήνα", {{"body", "Ακρόπολη το πρωί, θάλασσα το απόγευμα."}}),
      entry("note", "Список дел", {{"body", "Позвонить бабушке и купить цветы."}}),
      entry("note", "買い物リスト 🛒",
            {{"body", "牛乳、卵、パン。周末去长城。주말에 등산."}}),
  };
  for (const char* theme : {"light", "dark"}) {
    for (const char* language : {"de", "ja"}) {
      ASSERT_TRUE(setConfig("theme", theme));
      ASSERT_TRUE(setConfig("language", language));
      PelmoraAppOptions options;
      options.controller = controller.get();
      options.clock = &clock;
      std::vector<EntryCard*> cards;
      options.home = [&](PelmoraApp& root) {
        auto* grid = Gtk::make_managed<Gtk::Grid>();
        grid->set_row_spacing(12);
        grid->set_column_spacing(12);
        grid->property_margin() = 16;
        for (std::size_t i = 0; i < entries.size(); ++i) {
          auto* card = Gtk::make_managed<EntryCard>(root);
          card->set_size_request(300, EntryCard::cardHeight(1));
          grid->attach(*card, static_cast<int>(i % 5), static_cast<int>(i / 5));
          cards.push_back(card);
        }
        return grid;
      };
      PelmoraApp root(std::move(options));
      for (std::size_t i = 0; i < entries.size(); ++i) cards[i]->bind(entries[i], notebook);
      Gtk::OffscreenWindow offscreen;
      offscreen.add(root);
      offscreen.show_all();
      testing::settle();
      testing::pumpFor(200);
      testing::settle();
      const auto path = shots / (std::string("card_") + theme + "_" + language + ".png");
      offscreen.get_pixbuf()->save(path.string(), "png");
      offscreen.remove();
    }
  }
  // The keyboard focus, which only a real window shows.
  window.set_default_size(400, 360);
  makeCard();
  bind(entries[1]);
  // Xvfb has no window manager to give the window the keyboard.
  GdkEvent* focusIn = gdk_event_new(GDK_FOCUS_CHANGE);
  focusIn->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  focusIn->focus_change.in = TRUE;
  gtk_widget_send_focus_change(GTK_WIDGET(window.gobj()), focusIn);
  gdk_event_free(focusIn);
  window.set_focus_visible(true);
  card->grab_focus();
  EXPECT_TRUE(card->has_visible_focus());
  testing::settle();
  testing::pumpFor(100);
  auto shot =
      Gdk::Pixbuf::create(window.get_window(), 0, 0, window.get_width(), window.get_height());
  shot->save((shots / "card_focus.png").string(), "png");
}

TEST(MediumDateTest, WritesEachLanguagesMediumForm) {
  const year_month_day day{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{4}};
  const std::pair<const char*, const char*> cases[] = {
      {"de", "4. März 2026"}, {"en", "Mar 4, 2026"},       {"fr", "4 mars 2026"},
      {"ja", "2026年3月4日"}, {"ko", "2026년 3월 4일"},    {"pt-BR", "4 de mar. de 2026"},
      {"pl", "4 mar 2026"},   {"zh-Hant", "2026年3月4日"}, {"xx", "Mar 4, 2026"},
  };
  for (const auto& [language, expected] : cases) {
    SCOPED_TRACE(language);
    EXPECT_EQ(mediumDate(language, day), expected);
  }
}

}  // namespace
}  // namespace pelmora
