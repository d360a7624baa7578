// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <fstream>

#include "app/models/calendar_date.h"
#include "app/models/entry_helpers.h"
#include "app/screens/lists/packing_fields.h"
#include "app/screens/lists/recipe_categories.h"
#include "app/screens/lists/recipe_import_dialog.h"
#include "app/screens/lists/recipe_screen.h"
#include "app/screens/lists/travel_fields.h"
#include "app/widgets/kit/page.h"
#include "tests/ui/lists_fixture.h"

namespace pelmora {
namespace {

using testing::click;
using testing::findShown;
using testing::findWindow;
using testing::pumpUntil;
using testing::settle;
using Items = std::vector<std::pair<std::string, bool>>;

// A date picker that answers with a set day, or cancels.
class FixedDates final : public DatePicker {
 public:
  Task<std::optional<std::chrono::year_month_day>> pickDate(std::chrono::year_month_day initial,
                                                            std::chrono::year_month_day,
                                                            std::chrono::year_month_day) override {
    started = initial;
    co_return answer;
  }
  std::optional<std::chrono::year_month_day> answer;
  std::optional<std::chrono::year_month_day> started;
};

// A file chooser that answers with a set file, or cancels.
class ChosenFile final : public FileDialogs {
 public:
  Task<std::optional<std::filesystem::path>> chooseDirectory(std::string) override {
    co_return std::nullopt;
  }
  Task<std::optional<std::vector<std::filesystem::path>>> openFiles(
      std::string, std::vector<FileTypeFilter> filters, bool multiple) override {
    offered = filters.empty() ? std::vector<std::string>{} : filters.front().extensions;
    asked = multiple;
    if (!file) co_return std::nullopt;
    co_return std::vector<std::filesystem::path>{*file};
  }
  Task<std::optional<std::filesystem::path>> saveBytes(std::string, std::string, Bytes,
                                                       std::vector<FileTypeFilter>) override {
    co_return std::nullopt;
  }
  std::optional<std::filesystem::path> file;
  std::vector<std::string> offered;
  bool asked = false;
};

class FieldsTest : public testing::ListsFixture {
 protected:
  // Shows `fields` as the window's only screen.
  void host(Gtk::Widget& fields) {
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.clock = &clock;
    options.editors = navigation;
    options.home = [&fields](PelmoraApp&) -> Gtk::Widget* {
      auto* page = Gtk::make_managed<Page>("fields-page", Page::Options{.backButton = false});
      page->content().pack_start(fields, Gtk::PACK_SHRINK);
      fields.show();
      return page;
    };
    showApp(std::move(options), 700, 800);
  }
  RevisionPtr packingList(const std::string& title, const std::string& kind, const Items& rows) {
    SaveItemRequest request;
    request.title = title;
    request.section = "packing";
    request.journal = ValueMap{{"packingKind", kind}};
    ValueList list;
    for (const auto& [text, checked] : rows) {
      list.push_back(ValueMap{{"id", newUuid()}, {"text", text}, {"checked", checked}});
    }
    request.shoppingItems = std::move(list);
    clock.advance(std::chrono::seconds(1));
    return store(std::move(request));
  }
  static Items texts(const ValueList& rows) {
    Items out;
    for (const Value& row : rows) {
      out.emplace_back(row.get("text")->asString(), row.get("checked")->asBool());
    }
    return out;
  }

  std::optional<ValueMap> handedDetails;
  std::optional<ValueList> handedRows;
  int rowChanges = 0;
};

// --- packing ---------------------------------------------------------------------------------

TEST_F(FieldsTest, ABaseListIsNeverOfferedToItselfAndChoosingBaseClearsTheLink) {
  RevisionPtr base = packingList("Always", "base", {{"Socks", false}});
  RevisionPtr other = packingList("Winter", "base", {{"Gloves", false}});
  PackingFields fields(
      WindowLanguage("de"), *controller,
      ValueMap{{"packingKind", "trip"}, {"packingBase", base->key()}}, {}, base->key(), true,
      [&](ValueMap details) { handedDetails = details; },
      [&](ValueList rows) { handedRows = rows; });
  host(fields);
  ASSERT_EQ(fields.baseLists().size(), 1u);
  EXPECT_EQ(fields.baseLists()[0].first, other->key()) << "not the entry being edited";
  EXPECT_TRUE(isShown("packing-base-unavailable")) << "its own key is no base list";
  EXPECT_FALSE(testing::shown<Gtk::Button>(*app, "packing-add-from-base").is_sensitive());

  testing::shown<Gtk::ComboBoxText>(*app, "packing-kind").set_active_id("base");
  settle();
  ASSERT_TRUE(handedDetails);
  EXPECT_EQ(handedDetails->at("packingKind").asString(), "base");
  EXPECT_TRUE(handedDetails->at("packingBase").isNull());
  EXPECT_FALSE(isShown("packing-base")) << "a base list has no base";
}

TEST_F(FieldsTest, AddFromBaseListTwiceAddsNothingTheSecondTime) {
  RevisionPtr base = packingList("Always", "base", {{"Socks", false}, {"Toothbrush", false}});
  ValueList rows{ValueMap{{"id", newUuid()}, {"text", "socks"}, {"checked", true}}};
  PackingFields fields(
      WindowLanguage("de"), *controller,
      ValueMap{{"packingKind", "trip"}, {"packingBase", base->key()}}, rows, std::nullopt, true,
      [&](ValueMap details) { handedDetails = details; },
      [&](ValueList next) {
        handedRows = next;
        ++rowChanges;
      });
  host(fields);
  click(*app, "packing-add-from-base");
  ASSERT_TRUE(handedRows);
  EXPECT_EQ(texts(*handedRows), (Items{{"socks", true}, {"Toothbrush", false}}))
      << "a row already there stays as it is, checked";
  click(*app, "packing-add-from-base");
  EXPECT_EQ(rowChanges, 1) << "nothing new the second time";

  // Checked rows leave the view, not the data.
  testing::shown<Gtk::CheckButton>(*app, "packing-show-checked").set_active(false);
  settle();
  const std::string socks = rows[0].get("id")->asString();
  EXPECT_FALSE(isShown("packing-row-" + socks));
  EXPECT_EQ(fields.rows().size(), 2u);
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));
}

TEST_F(FieldsTest, AddToBaseListStoresTheRowInTheBaseListAtOnce) {
  RevisionPtr base = packingList("Always", "base", {{"Socks", false}});
  const std::string id = newUuid();
  ValueList rows{ValueMap{{"id", id}, {"text", "Charger"}, {"checked", false}}};
  PackingFields fields(
      WindowLanguage("de"), *controller,
      ValueMap{{"packingKind", "trip"}, {"packingBase", base->key()}}, rows, std::nullopt, true,
      [](ValueMap) {}, [&](ValueList next) { handedRows = next; });
  host(fields);
  click(*app, "packing-to-base-" + id);
  ASSERT_TRUE(pumpUntil([&] { return !message().empty(); }));
  EXPECT_EQ(message(), tr("Added to base list."));
  EXPECT_EQ(storedItems(base->key()), (Items{{"Socks", false}, {"Charger", false}}));
  EXPECT_FALSE(handedRows) << "the trip list itself is unchanged";

  // Typed text becomes a row by the shopping-list rule.
  testing::typeText(testing::shown<Gtk::Entry>(*app, "packing-add"), " charger ");
  EXPECT_TRUE(fields.addPending() || handedRows);
  settle();
  EXPECT_EQ(texts(fields.rows()), (Items{{"Charger", false}}));
  EXPECT_EQ(testing::shown<Gtk::Entry>(*app, "packing-add").get_text(), "");
}

// --- trips and diaries -----------------------------------------------------------------------

TEST_F(FieldsTest, ATripWithoutDatesShowsADashAndADayCanBeChosen) {
  FixedDates dates;
  dates.answer = std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::month{7},
                                             std::chrono::day{3}};
  TravelFields fields(
      WindowLanguage("de"), clock, ValueMap{{"travelEnd", "2026-02-30"}}, true, false, nullptr,
      nullptr, nullptr, 0, [&](ValueMap details) { handedDetails = details; }, &dates);
  host(fields);
  const WindowLanguage language("de");
  EXPECT_EQ(testing::shown<Gtk::Button>(*app, "travel-start").get_label(),
            language.tr("Departure") + ": \u2014");
  EXPECT_EQ(testing::shown<Gtk::Button>(*app, "travel-end").get_label(),
            language.tr("Return date") + ": " + language.tr("Choose date"))
      << "a stored text that names no day";
  click(*app, "travel-end");
  ASSERT_TRUE(handedDetails);
  EXPECT_EQ(handedDetails->at("travelEnd").asString(), "2026-07-03");
  EXPECT_EQ(dates.started, calendarDay(clock.nowUtc())) << "the picker starts at today";
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));
}

TEST_F(FieldsTest, ANewEventOpensItsCardAndANewGenerationClosesIt) {
  TravelFields fields(WindowLanguage("de"), clock, ValueMap{}, true, false, nullptr, nullptr,
                      nullptr, 0, [&](ValueMap details) { handedDetails = details; });
  host(fields);
  click(*app, "add-journal-event");
  ASSERT_TRUE(handedDetails);
  const ValueList& events = handedDetails->at("travelEvents").asList();
  ASSERT_EQ(events.size(), 1u);
  const std::string id = events[0].get("id")->asString();
  EXPECT_EQ(events[0].get("date")->asString(), calendarDate(calendarDay(clock.nowUtc())));
  EXPECT_EQ(fields.openId(), id);
  testing::typeText(testing::shown<Gtk::Entry>(*app, "event-title-" + id), "Lisbon");
  EXPECT_EQ(handedDetails->at("travelEvents").asList()[0].get("text")->asString(), "Lisbon");
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));

  // Removing asks first; Cancel keeps the event.
  click(*app, "remove-event-" + id);
  ASSERT_TRUE(pumpUntil([] { return findWindow("delete-event-dialog") != nullptr; }));
  click(*findWindow("delete-event-dialog"), "delete-event-cancel");
  ASSERT_TRUE(pumpUntil([] { return findWindow("delete-event-dialog") == nullptr; }));
  EXPECT_EQ(fields.details().at("travelEvents").asList().size(), 1u);

  fields.update(*handedDetails, true, false, 1);
  settle();
  EXPECT_FALSE(fields.openId());
  EXPECT_FALSE(isShown("event-title-" + id));
}

TEST_F(FieldsTest, TheDiaryFormHasNoTripHeaderAndUnlocksEvents) {
  const std::string id = newUuid();
  ValueMap details{{"travelEvents", ValueList{ValueMap{{"id", id},
                                                       {"text", "Rain"},
                                                       {"body", "All day."},
                                                       {"date", "2026-01-04"},
                                                       {"checked", true}}}}};
  TravelFields fields(WindowLanguage("de"), clock, details, true, true, nullptr, nullptr, nullptr,
                      0, [&](ValueMap next) { handedDetails = next; });
  host(fields);
  for (const char* absent : {"travel-start", "travel-end", "travel-destination"}) {
    EXPECT_FALSE(isShown(absent)) << absent;
  }
  EXPECT_FALSE(isShown("event-done-" + id)) << "no Completed in diary form";
  EXPECT_EQ(testing::shown<Gtk::Button>(*app, "edit-event-" + id).get_tooltip_text(),
            WindowLanguage("de").tr("Unlock editing"));
  click(*app, "edit-event-" + id);
  EXPECT_FALSE(isShown("event-completed-" + id));
  EXPECT_TRUE(isShown("event-body-" + id));
}

// --- recipes ---------------------------------------------------------------------------------

TEST_F(FieldsTest, RecipeCategoriesRewriteTheTagText) {
  struct Case {
    const char* tags;
    const char* category;
    bool on;
    const char* after;
  };
  const Case cases[] = {
      {"", "Soup", true, "Soup"},
      {"quick, Soup", "Soup", true, "quick, Soup"},
      {" quick ,, Soup, quick", "Soup", false, "quick"},
      {"Soup,Salad", "Salad", false, "Soup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    EXPECT_EQ(withRecipeCategory(c.tags, c.category, c.on), c.after);
  }
  std::string written;
  RecipeCategoryToggles toggles(WindowLanguage("de"), "schnell, Suppe",
                                [&](std::string tags) { written = tags; });
  host(toggles);
  EXPECT_EQ(recipeCategories(WindowLanguage("de"))[5], "Suppe");
  auto& soup = testing::shown<Gtk::ToggleButton>(*app, "recipe-category-5");
  EXPECT_TRUE(soup.get_active());
  soup.set_active(false);
  EXPECT_EQ(written, "schnell");
  EXPECT_TRUE(testing::everyControlNamed(*window));
}

TEST_F(FieldsTest, AFailedFavouriteKeepsTheStoredStar) {
  useFaultyStore();
  show();
  SaveItemRequest request;
  request.title = "Bread";
  request.section = "recipe";
  request.body = "Knead.";
  RevisionPtr recipe = store(std::move(request));
  RecipeScreen& screen = open<RecipeScreen>(recipe);
  failSaves();
  click(*app, "recipe-favorite");
  ASSERT_TRUE(pumpUntil([&] { return !screen.saving() && !controller->busy(); }));
  settle();
  EXPECT_EQ(message(), tr("Not saved. Please try again."));
  EXPECT_FALSE(
      flagField(controller->notebook().current(recipe->key())->data().asMap(), "favorite"));
  faults->clear();
  click(*app, "recipe-favorite");
  ASSERT_TRUE(pumpUntil([&] { return !screen.saving() && !controller->busy(); }));
  EXPECT_TRUE(flagField(controller->notebook().current(recipe->key())->data().asMap(), "favorite"));
  EXPECT_EQ(controller->notebook().current(recipe->key())->data().get("body")->asString(),
            "Knead.");
}

TEST_F(FieldsTest, TheRecipeScreenReadsAndIsFoundByKeyboard) {
  show();
  SaveItemRequest request;
  request.title = "Pancakes";
  request.section = "recipe";
  request.body = "Mix.\nFry.";
  request.tags = {"Breakfast"};
  ContentDetails content;
  content.recipeYield = "4";
  content.recipeIngredients = std::vector<std::string>{"200 g flour", "2 eggs"};
  request.content = std::move(content);
  RevisionPtr recipe = store(std::move(request));
  open<RecipeScreen>(recipe);
  EXPECT_EQ(testing::shown<Gtk::Label>(*app, "recipe-ingredients").get_text(),
            "\u2022 200 g flour\n\u2022 2 eggs");
  EXPECT_EQ(testing::shown<Gtk::Label>(*app, "recipe-servings").get_text(), tr("Servings") + ": 4");
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));

  ASSERT_TRUE(blockOn(controller->deleteItem(recipe->key(), recipe->id())));
  settle();
  EXPECT_TRUE(isShown("recipe-unavailable"));
  EXPECT_FALSE(testing::shown<Gtk::Button>(*app, "recipe-favorite").is_sensitive());
  EXPECT_FALSE(testing::shown<Gtk::Button>(*app, "recipe-add-to-shopping").is_sensitive());
}

// The import dialog, end to end: the chosen file is read off the main loop and parsed.
TEST_F(FieldsTest, TheImportDialogReadsTextFilesWithinTheirLimits) {
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    enum { recipe, failed, noText, nothing } outcome;
  };
  const std::string full(200'000 - 1, 'a');
  const Case cases[] = {
      {"exactly 200000 bytes", "a.txt", full + "\n", Case::recipe},
      {"one byte more", "b.txt", full + "\n\n", Case::failed},
      {"byte-order mark", "c.TXT", "\xEF\xBB\xBFZutaten: 200 g Mehl\nZubereitung\nR\xC3\xBChren",
       Case::recipe},
      {"form feed", "d.txt", "Zutaten\n\f", Case::failed},
      {"blank", "e.txt", " \n\t\n", Case::noText},
      {"not UTF-8", "f.txt", "Zutaten\n\xC3(", Case::failed},
      {"another extension", "g.md", "Zutaten\nMehl", Case::failed},
      {"nothing chosen", "", "", Case::nothing},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChosenFile files;
    if (!c.file.empty()) {
      files.file = temp / c.file;
      std::ofstream(*files.file, std::ios::binary) << c.bytes;
    }
    auto result = std::make_shared<std::optional<std::optional<RecipeImport>>>();
    detach([](Gtk::Widget& from, FileDialogs& dialogs, Clock& time,
              std::shared_ptr<std::optional<std::optional<RecipeImport>>> out) -> Task<void> {
      std::optional<RecipeImport> imported = co_await showRecipeImageImport(from, dialogs, time);
      *out = std::move(imported);
    }(*app, files, clock, result));
    ASSERT_TRUE(pumpUntil([] { return findWindow("recipe-import-dialog") != nullptr; }));
    auto& dialog = *dynamic_cast<RecipeImageImportDialog*>(findWindow("recipe-import-dialog"));
    EXPECT_TRUE(testing::everyControlNamed(dialog));
    click(dialog, "recipe-import-text");
    ASSERT_TRUE(pumpUntil([&] { return result->has_value() || !dialog.busy(); }));
    settle();
    EXPECT_EQ(files.offered, std::vector<std::string>{"txt"});
    EXPECT_FALSE(files.asked) << "one file";
    switch (c.outcome) {
      case Case::recipe:
        ASSERT_TRUE(result->has_value() && result->value());
        EXPECT_FALSE(result->value()->picture);
        break;
      case Case::failed:
        EXPECT_TRUE(dialog.failed());
        EXPECT_EQ(testing::shown<Gtk::Label>(dialog, "recipe-import-message").get_text(),
                  tr("The text file could not be read. Choose a UTF-8 TXT file up to 200 KB."));
        break;
      case Case::noText:
        EXPECT_TRUE(dialog.noText());
        EXPECT_EQ(testing::shown<Gtk::Label>(dialog, "recipe-import-message").get_text(),
                  tr("No readable text found. Try a clearer image."));
        break;
      case Case::nothing:
        EXPECT_FALSE(dialog.failed() || dialog.noText());
        EXPECT_FALSE(findShown(dialog, "recipe-import-message"));
        break;
    }
    if (c.outcome == Case::recipe && std::string(c.name) == "byte-order mark") {
      const RecipeText& recipe = result->value()->recipe;
      EXPECT_EQ(recipe.ingredients, std::vector<std::string>{"200 g Mehl"});
      EXPECT_EQ(recipe.preparation, "R\xC3\xBChren");
      EXPECT_FALSE(recipe.source.starts_with("\xEF\xBB\xBF"));
    }
    if (!result->has_value()) {
      click(dialog, "recipe-import-cancel");
      ASSERT_TRUE(pumpUntil([&] { return result->has_value(); }));
      EXPECT_FALSE(result->value()) << "Cancel gives nothing";
    }
    ASSERT_TRUE(pumpUntil([] { return findWindow("recipe-import-dialog") == nullptr; }));
  }
}

}  // namespace
}  // namespace pelmora
