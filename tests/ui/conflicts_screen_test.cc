// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/conflicts/conflicts_screen.h"

#include <atk/atk.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <gdkmm/pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/models/json.h"
#include "app/navigation/editor_navigation.h"
#include "app/screens/app_screen_factory.h"
#include "app/screens/conflicts/version_card.h"
#include "app/screens/conflicts/version_text.h"
#include "app/screens/pelmora_app.h"
#include "tests/models/model_fixtures.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/app_window_fixture.h"

namespace pelmora {
namespace {

using testing::findByName;
using testing::pumpUntil;
using testing::record;
using testing::settle;
using testing::with;

constexpr const char* kLater = "2024-01-02T10:00:00.000Z";

Task<void> saveInBackground(NotesController& controller, SaveItemRequest request) {
  co_await controller.saveItem(std::move(request));
}

class ConflictsScreenTest : public testing::AppWindowFixture {
 protected:
  // The window root at `width` with the conflicts screen opened over the home screen.
  void open(int width = 1280) {
    PelmoraAppOptions options = appOptions();
    options.editors = navigation;
    showApp(std::move(options), width, 800);
    navigation->openConflicts(*controller);
    ASSERT_TRUE(pumpUntil([&] { return !app->stack().get_transition_running(); }));
    settle();
    ASSERT_NE(testing::findShown(*app, "conflicts-screen"), nullptr);
  }
  ConflictsScreen& screen() { return testing::shown<ConflictsScreen>(*app, "conflicts-screen"); }
  template <class T = Gtk::Widget>
  T& shown(const std::string& name) {
    return testing::shown<T>(*app, name);
  }
  bool isShown(const std::string& name) { return testing::findShown(*app, name) != nullptr; }
  std::string text(const std::string& name) { return shown<Gtk::Label>(name).get_text(); }
  // The version text whose label or text view is named `name`.
  VersionText& versionText(const std::string& name) {
    Gtk::Widget* widget = &shown(name);
    while (widget && !dynamic_cast<VersionText*>(widget)) widget = widget->get_parent();
    if (!widget) throw std::runtime_error("\"" + name + "\" is in no version text");
    return *dynamic_cast<VersionText*>(widget);
  }

  void import(ValueList records) {
    ASSERT_TRUE(blockOn(controller->importText(testing::document(std::move(records)))))
        << controller->error().value_or("");
  }
  // An entry "c1" edited twice from the same revision: with `first` and with `second` (null
  // deletes).
  void importEntryConflict(const ValueMap& base, Value first, Value second) {
    import({record("r1", "item:c1", base),
            record("r2", "item:c1", std::move(first), {"r1"}, kLater),
            record("r3", "item:c1", std::move(second), {"r1"}, kLater)});
  }
  ValueMap note() { return with(testing::validEntry("c1", "Shared"), "body", "one line"); }

  // Clicks "Use this version" on `card` and answers the question with `answer`
  // ("confirm" or "cancel").
  void use(const std::string& card, const std::string& answer) {
    testing::click(*app, "use-" + card);
    Gtk::Window* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = testing::findWindow("use-version-dialog")); }));
    testing::click(*dialog, "use-version-" + answer);
    ASSERT_TRUE(pumpUntil([&] { return !testing::findWindow("use-version-dialog"); }));
    ASSERT_TRUE(pumpUntil([&] { return !controller->busy(); }));
    settle();
  }

  std::shared_ptr<EditorNavigation> navigation =
      std::make_shared<EditorNavigation>(std::make_shared<AppScreenFactory>());
};

TEST_F(ConflictsScreenTest, WithoutConflictsShowsOnlyTheIntroduction) {
  save("Calm", "note");
  open();
  EXPECT_EQ(text("screen-title"), "Konflikte lösen");
  EXPECT_TRUE(isShown("conflicts-intro"));
  EXPECT_EQ(text("conflicts-empty"), "Keine offenen Konflikte.");
  EXPECT_TRUE(screen().cards().empty());
  EXPECT_FALSE(isShown("conflicts-legend"));
  // Another language from the shared settings reaches the open screen.
  ASSERT_TRUE(setConfig("language", "en"));
  settle();
  EXPECT_EQ(text("screen-title"), "Resolve conflicts");
  EXPECT_EQ(text("conflicts-empty"), "No unresolved conflicts.");
}

TEST_F(ConflictsScreenTest, AnEditAgainstADeletionAndChoosingTheDeletion) {
  importEntryConflict(note(), Value(with(note(), "body", "edited line")), Value(nullptr));
  open();
  ASSERT_EQ(screen().cards().size(), 2u);
  EXPECT_EQ(text("conflict-0-heading"), "Eintrag");
  EXPECT_EQ(text("version-0-0-title"), "Shared");
  EXPECT_EQ(versionText("version-0-0-preview").text(), "edited line");
  EXPECT_EQ(text("version-0-0-modified"), kLater);
  EXPECT_EQ(text("version-0-1-deleted"), "Gelöscht");
  EXPECT_FALSE(isShown("version-0-1-title"));
  EXPECT_FALSE(isShown("conflicts-legend")) << "nothing to compare a deletion with";

  // Cancelling changes nothing; confirming the deletion deletes the entry.
  use("version-0-1", "cancel");
  EXPECT_EQ(controller->notebook().conflicts().size(), 1u);
  use("version-0-1", "confirm");
  EXPECT_TRUE(controller->notebook().conflicts().empty());
  ASSERT_NE(controller->notebook().current("item:c1"), nullptr);
  EXPECT_TRUE(controller->notebook().current("item:c1")->deleted());
  EXPECT_TRUE(controller->notebook().items().empty());
  EXPECT_TRUE(screen().cards().empty());
  EXPECT_TRUE(isShown("conflicts-empty"));
}

TEST_F(ConflictsScreenTest, ChoosingAVersionAppliesIt) {
  importEntryConflict(note(), Value(with(note(), "body", "from the laptop")),
                      Value(with(note(), "body", "from the phone")));
  open();
  use("version-0-1", "confirm");
  EXPECT_TRUE(controller->notebook().conflicts().empty());
  const RevisionPtr current = controller->notebook().current("item:c1");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->data().get("body")->asString(), "from the phone");
  EXPECT_EQ(current->parents().size(), 2u) << "the new revision joins both heads";
  EXPECT_EQ(app->messages().text(), "");
}

TEST_F(ConflictsScreenTest, HeadsThatChangeDuringTheQuestionAreNotResolved) {
  importEntryConflict(note(), Value(with(note(), "body", "one")),
                      Value(with(note(), "body", "two")));
  open();
  testing::click(*app, "use-version-0-0");
  Gtk::Window* dialog = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (dialog = testing::findWindow("use-version-dialog")); }));
  // A sync brings a third version while the question is open.
  import({record("r1", "item:c1", note()),
          record("r4", "item:c1", with(note(), "body", "three"), {"r1"}, kLater)});
  ASSERT_EQ(controller->notebook().heads("item:c1").size(), 3u);
  testing::click(*dialog, "use-version-confirm");
  ASSERT_TRUE(pumpUntil([&] { return !app->messages().text().empty(); }));
  EXPECT_EQ(app->messages().text(),
            WindowLanguage("de").tr("Not applied. Please reopen the current conflict."));
  EXPECT_EQ(controller->notebook().heads("item:c1").size(), 3u) << "nothing was written";
  settle();
  EXPECT_EQ(screen().cards().size(), 3u) << "the screen shows the heads as they are now";
}

TEST_F(ConflictsScreenTest, ASettingsConflictShowsEachVersionAsIndentedJson) {
  const ValueMap base{{"language", "de"}, {"theme", "system"}};
  import({record("s1", "config", base),
          record("s2", "config", with(base, "theme", "dark"), {"s1"}, kLater),
          record("s3", "config", with(base, "theme", "light"), {"s1"}, kLater)});
  open();
  EXPECT_EQ(text("conflict-0-heading"), "Gemeinsame Einstellungen");
  EXPECT_EQ(versionText("version-0-0-settings").text(),
            "{\n  \"language\": \"de\",\n  \"theme\": \"dark\"\n}");
  EXPECT_EQ(versionText("version-0-1-settings").text(),
            "{\n  \"language\": \"de\",\n  \"theme\": \"light\"\n}");
  VersionText& settings = versionText("version-0-1-settings");
  EXPECT_EQ(settings.markedLines(), 1u);
  EXPECT_EQ(settings.markedWords(), 1u);
}

TEST_F(ConflictsScreenTest, EveryButtonWaitsWhileTheControllerIsBusy) {
  importEntryConflict(note(), Value(with(note(), "body", "one")),
                      Value(with(note(), "body", "two")));
  open();
  for (VersionCard* card : screen().cards()) EXPECT_TRUE(card->useButton().get_sensitive());
  SaveItemRequest request;
  request.title = "Meanwhile";
  request.section = "note";
  detach(saveInBackground(*controller, std::move(request)));
  ASSERT_TRUE(controller->busy());
  for (VersionCard* card : screen().cards()) EXPECT_FALSE(card->useButton().get_sensitive());
  ASSERT_TRUE(pumpUntil([&] { return !controller->busy(); }));
  for (VersionCard* card : screen().cards()) EXPECT_TRUE(card->useButton().get_sensitive());
}

TEST_F(ConflictsScreenTest, ARecipeShowsItsStarAndIngredients) {
  ValueMap recipe = with(testing::validEntry("c1", "Pancakes"), "section", "recipe");
  recipe.set("recipeIngredients", ValueList{"2 eggs", "200 g flour"});
  recipe.set("recipeYield", "4");
  importEntryConflict(recipe, Value(with(recipe, "favorite", true)),
                      Value(with(with(recipe, "favorite", false), "recipeIngredients",
                                 ValueList{"3 eggs", "200 g flour"})));
  open();
  EXPECT_EQ(shown<Gtk::Image>("version-0-0-star").get_icon_name(), "starred-symbolic");
  EXPECT_EQ(shown<Gtk::Image>("version-0-1-star").get_icon_name(), "non-starred-symbolic");
  EXPECT_EQ(text("version-0-0-favorite"), "Favorit");
  EXPECT_EQ(text("version-0-0-servings"), "Portionen: 4");
  EXPECT_EQ(text("version-0-0-ingredients"), "\u2022 2 eggs\n\u2022 200 g flour");
  EXPECT_TRUE(shown<Gtk::Label>("version-0-0-ingredients").get_selectable());
  // The favourite and the first ingredient differ; the servings do not.
  const VersionMarks& marks = screen().cards()[1]->marks();
  EXPECT_TRUE(marks.favorite);
  EXPECT_FALSE(marks.yield);
  ASSERT_EQ(marks.ingredients.size(), 1u);
  EXPECT_EQ(marks.ingredients[0].line, 0u);
  EXPECT_TRUE(isShown("conflicts-legend"));
}

// What differs is marked on the cards, the body word by word, and the rest of each card is not.
TEST_F(ConflictsScreenTest, MarksWhatDiffersOnEachCard) {
  ValueMap base = note();
  base.set("body", "Buy milk\nCall Anna\nWater the plants");
  base.set("tags", ValueList{"home"});
  importEntryConflict(
      base,
      Value(with(with(base, "body", "Buy oat milk\nCall Anna\nWater the plants"), "flag", "red")),
      Value(with(base, "tags", ValueList{"home", "weekend"})));
  open();
  const std::vector<VersionCard*> cards = screen().cards();
  ASSERT_EQ(cards.size(), 2u);
  VersionText& first = versionText("version-0-0-preview");
  VersionText& second = versionText("version-0-1-preview");
  EXPECT_EQ(first.markedLines(), 1u);
  EXPECT_EQ(first.markedWords(), 1u) << "\"oat\"";
  EXPECT_EQ(second.markedLines(), 1u);
  EXPECT_EQ(second.markedWords(), 0u) << "the other line lacks a word, it has none of its own";
  EXPECT_TRUE(cards[0]->marks().flag);
  EXPECT_EQ(cards[1]->marks().tags, (std::vector<std::size_t>{1}));
  EXPECT_TRUE(cards[0]->marks().title.empty());
  EXPECT_EQ(text("version-0-1-meta"),
            WindowLanguage("de").sectionLabel("note") + " \u00b7 home, weekend");
  EXPECT_EQ(text("conflicts-legend"), "Weicht von den anderen Versionen ab");
  // A screen reader hears it on the text the keyboard reaches.
  EXPECT_STREQ(atk_object_get_description(first.control().get_accessible()->gobj()),
               "Weicht von den anderen Versionen ab");
}

TEST_F(ConflictsScreenTest, LongBodiesAreComparedOnAWorker) {
  std::string body;
  while (body.size() < 100'000)
    body += "A line of a long body " + std::to_string(body.size()) + "\n";
  ValueList records{record("r1", "item:c1", with(note(), "body", body))};
  for (int i = 0; i < 5; ++i) {
    std::string edited = body;
    edited.insert(edited.size() / 5 * static_cast<std::size_t>(i), "changed " + std::to_string(i));
    records.emplace_back(record("r" + std::to_string(i + 2), "item:c1",
                                with(note(), "body", edited), {"r1"}, kLater));
  }
  import(std::move(records));
  open();
  ASSERT_EQ(screen().cards().size(), 5u);
  EXPECT_TRUE(versionText("version-0-0-preview").scrolls());
  ASSERT_TRUE(pumpUntil([&] { return !screen().comparing(); }));
  for (VersionCard* card : screen().cards()) EXPECT_FALSE(card->marks().preview.empty());
  // The text arrives in pieces, and the marks with the lines they belong to.
  VersionText& last = versionText("version-0-4-preview");
  ASSERT_TRUE(pumpUntil([&] { return last.complete(); }));
  EXPECT_EQ(last.markedLines(), screen().cards()[4]->marks().preview.size());
  EXPECT_GT(last.markedWords(), 0u);
  EXPECT_EQ(shown<Gtk::TextView>("version-0-4-preview").get_buffer()->get_text(), last.text());
  // Side by side in a wide window.
  EXPECT_GT(screen().cards()[1]->get_allocation().get_x(),
            screen().cards()[0]->get_allocation().get_x());
}

TEST_F(ConflictsScreenTest, JapaneseCardsAreUsableByKeyboardAndScreenReader) {
  ValueMap recipe = with(testing::validEntry("c2", "Curry"), "section", "recipe");
  recipe.set("recipeIngredients", ValueList{"rice"});
  importEntryConflict(note(), Value(with(with(note(), "body", "one"), "dueDate", "2024-05-01")),
                      Value(nullptr));
  import({record("q1", "item:c2", recipe),
          record("q2", "item:c2", with(recipe, "favorite", true), {"q1"}, kLater),
          record("q3", "item:c2", with(recipe, "codeLanguage", "C++"), {"q1"}, kLater)});
  ASSERT_TRUE(setConfig("language", "ja"));
  for (const int width : {1280, 480}) {
    SCOPED_TRACE(width);
    open(width);
    EXPECT_EQ(text("conflict-0-heading"), WindowLanguage("ja").tr("Entry"));
    EXPECT_EQ(shown<Gtk::Button>("use-version-0-0").get_label(),
              WindowLanguage("ja").tr("Use this version"));
    EXPECT_TRUE(testing::everyControlNamed(*window));
    EXPECT_TRUE(testing::everyControlReachedByTab(*window));
    TearDown();
  }
}

// Draws the screen into PNG files (in $PELMORA_SHOTS_DIR, else the temporary folder) in both
// themes, German and Japanese, wide and narrow, for looking at it; run by hand.
TEST_F(ConflictsScreenTest, DISABLED_DrawsTheConflictsScreen) {
  const char* folder = std::getenv("PELMORA_SHOTS_DIR");
  const std::filesystem::path shots = folder ? folder : std::filesystem::temp_directory_path();
  for (const char* theme : {"light", "dark"}) {
    for (const char* language : {"de", "ja"}) {
      for (const int width : {1280, 480}) {
        TearDown();
        const std::string name = std::string(theme) + "_" + language + "_" + std::to_string(width);
        controller = std::make_unique<NotesController>(
            FileLocalStore(temp / name, Fs::posix(), clock), clock);
        ASSERT_TRUE(blockOn(controller->initialize()));
        ASSERT_TRUE(setConfig("theme", theme));
        ASSERT_TRUE(setConfig("language", language));
        const bool ja = std::string(language) == "ja";
        ValueMap base = testing::validEntry("c1", ja ? "週末の計画" : "Wochenende planen");
        base.set("section", "task");
        base.set("body", ja ? "牛乳を買う\nアンナに電話する\n植物に水をやる"
                            : "Milch kaufen\nAnna anrufen\nPflanzen gießen\nFahrrad reparieren");
        base.set("tags", ValueList{ja ? "家" : "Zuhause"});
        base.set("dueDate", "2024-05-03");
        ValueMap laptop = base;
        laptop.set("body",
                   ja ? "オーツ麦の牛乳を買う\nアンナに電話する\n植物に水をやる"
                      : "Hafermilch kaufen\nAnna anrufen\nPflanzen gießen\nFahrrad reparieren");
        laptop.set("flag", "red");
        laptop.set("dueDate", "2024-05-04");
        ValueMap phone = base;
        phone.set("body", ja ? "牛乳を買う\nアンナに電話する\n植物に水をやる\n自転車を修理する"
                             : "Milch kaufen\nAnna morgen anrufen\nPflanzen gießen");
        phone.set("tags", ValueList{ja ? "家" : "Zuhause", ja ? "週末" : "Wochenende"});
        phone.set("done", true);
        ValueMap recipe = testing::validEntry("c2", ja ? "パンケーキ" : "Pfannkuchen");
        recipe.set("section", "recipe");
        recipe.set("body", ja ? "すべて混ぜて焼く。" : "Alles verrühren und ausbacken.");
        recipe.set("recipeYield", "4");
        recipe.set("recipeIngredients",
                   ValueList{ja ? "卵 2個" : "2 Eier", ja ? "小麦粉 200 g" : "200 g Mehl"});
        import(
            {record("r1", "item:c1", base), record("r2", "item:c1", laptop, {"r1"}, kLater),
             record("r3", "item:c1", phone, {"r1"}, "2024-01-02T11:30:00.000Z"),
             record("q1", "item:c2", recipe),
             record("q2", "item:c2", with(recipe, "favorite", true), {"q1"}, kLater),
             record("q3", "item:c2",
                    with(recipe, "recipeIngredients",
                         ValueList{ja ? "卵 3個" : "3 Eier", ja ? "小麦粉 200 g" : "200 g Mehl"}),
                    {"q1"}, kLater),
             record("d1", "item:c3", testing::validEntry("c3", ja ? "古いメモ" : "Alte Notiz")),
             record("d2", "item:c3",
                    with(testing::validEntry("c3", ja ? "古いメモ" : "Alte Notiz"), "body",
                         ja ? "新しい内容" : "Neuer Inhalt"),
                    {"d1"}, kLater),
             record("d3", "item:c3", Value(nullptr), {"d1"}, kLater)});
        // A long text that scrolls inside its card.
        std::string diary;
        for (int day = 1; day <= 40; ++day) {
          diary += (ja ? "日目 " : "Tag ") + std::to_string(day) +
                   (ja ? ": 川沿いを歩き、市場でパンを買った。\n"
                       : ": am Fluss entlang gelaufen, Brot auf dem Markt gekauft.\n");
        }
        std::string edited = diary;
        edited.replace(edited.find(ja ? "パン" : "Brot"), ja ? 6 : 4, ja ? "イチジク" : "Feigen");
        const ValueMap journal = testing::validEntry("c4", ja ? "旅の記録" : "Reisetagebuch");
        import(
            {record("j1", "item:c4", with(journal, "body", diary)),
             record("j2", "item:c4", with(journal, "body", edited), {"j1"}, kLater),
             record("j3", "item:c4", with(journal, "body", diary + (ja ? "帰宅。" : "Heimfahrt.")),
                    {"j1"}, kLater)});
        open(width);
        ASSERT_TRUE(pumpUntil([&] { return !screen().comparing(); }));
        GdkDisplay* display = gdk_display_get_default();
        gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)),
                        gdk_display_get_default_screen(display), 0, 799);
        auto& scroll = shown<Gtk::ScrolledWindow>("conflicts-screen-content");
        for (const char* part : {"top", "middle", "end"}) {
          auto adjustment = scroll.get_vadjustment();
          if (std::string(part) == "middle") adjustment->set_value(adjustment->get_upper() / 2);
          if (std::string(part) == "end") {
            adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
          }
          settle();
          testing::pumpFor(300);
          settle();
          auto shot = Gdk::Pixbuf::create(window->get_window(), 0, 0, window->get_width(),
                                          window->get_height());
          shot->save((shots / ("conflicts_" + name + "_" + part + ".png")).string(), "png");
        }
      }
    }
  }
}

}  // namespace
}  // namespace pelmora
