// SPDX-License-Identifier: GPL-3.0-or-later
// The shopping list screen, the recipe screen and the packing and trip fields in both themes and
// in German and Japanese, as the user sees them: each is built and drawn without a warning from
// GTK. With PELMORA_LISTS_SHOTS set to a folder, a picture of each window is saved there.
#include <gdkmm/pixbuf.h>
#include <gtkmm/checkbutton.h>

#include <cstdlib>
#include <filesystem>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/screens/lists/packing_fields.h"
#include "app/screens/lists/recipe_categories.h"
#include "app/screens/lists/recipe_screen.h"
#include "app/screens/lists/shopping_items_editor.h"
#include "app/screens/lists/shopping_list_screen.h"
#include "app/screens/lists/travel_fields.h"
#include "app/widgets/kit/page.h"
#include "tests/services/test_pictures.h"
#include "tests/ui/lists_fixture.h"

namespace pelmora {
namespace {

using testing::pumpUntil;
using testing::settle;

class ListsLookTest : public testing::ListsFixture,
                      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
 protected:
  void shoot(const std::string& name) { shoot(name, *window); }
  void shoot(const std::string& name, Gtk::Window& shown) {
    settle();
    clock.advance(std::chrono::milliseconds(300));
    // The theme's transitions run on the display's frame clock, in real time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    settle();
    const char* folder = std::getenv("PELMORA_LISTS_SHOTS");
    if (!folder) return;
    auto gdkWindow = shown.get_window();
    auto picture = Gdk::Pixbuf::create(gdkWindow, 0, 0, shown.get_allocated_width(),
                                       shown.get_allocated_height());
    const auto [theme, language] = GetParam();
    picture->save(std::string(folder) + "/" + name + "-" + theme + "-" + language + ".png", "png");
  }
};

TEST_P(ListsLookTest, ScreensAndFieldsDrawInEveryThemeAndScript) {
  const auto [theme, language] = GetParam();
  ASSERT_TRUE(setConfig("theme", Value(theme)));
  ASSERT_TRUE(setConfig("language", Value(language)));
  const WindowLanguage words(language);
  testing::LoggedFaults faults;
  show(std::getenv("PELMORA_LISTS_NARROW") ? 480 : 900, 1000);

  RevisionPtr list =
      shoppingList(words.tr("Shopping list"),
                   {{"Tomaten", false},
                    {"Milch 1,5 %", false},
                    {"Vollkornbrot", true},
                    {"Äpfel", false},
                    {"Olivenöl extra vergine, kaltgepresst, aus der ersten Pressung", false},
                    {"Eier", true}},
                   "Wochenmarkt");
  auto& shopping = open<ShoppingListScreen>(list);
  shoot("shopping");
  // A row that was just checked, with its Undo.
  const std::string apples = idOf(list->key(), "Äpfel");
  testing::click(*app, "shopping-check-" + apples);
  ASSERT_TRUE(pumpUntil([&] { return !shopping.saving() && !controller->busy(); }));
  EXPECT_TRUE(testing::shown<Gtk::CheckButton>(*app, "shopping-check-" + apples).get_active());
  testing::typeText(testing::shown<Gtk::Entry>(*app, "shopping-add"), "Basilikum");
  EXPECT_TRUE(testing::shown<Gtk::CheckButton>(*app, "shopping-check-" + apples).get_state_flags() &
              Gtk::STATE_FLAG_CHECKED);
  shoot("shopping-checked");
  testing::shown<Gtk::Entry>(*app, "shopping-add").set_text("");
  testing::click(*app, "shopping-previous");
  ASSERT_TRUE(pumpUntil([] { return testing::findWindow("shopping-history-dialog") != nullptr; }));
  Gtk::Window& picker = *testing::findWindow("shopping-history-dialog");
  testing::typeText(testing::shown<Gtk::Entry>(picker, "shopping-history-search"), "e");
  shoot("picker", picker);
  testing::click(picker, "shopping-history-back");
  ASSERT_TRUE(pumpUntil([] { return testing::findWindow("shopping-history-dialog") == nullptr; }));
  app->stack().pop();
  settle();

  const Bytes png = testing::encodedPicture("png", 640, 360, 0xd9822b);
  const std::string base64 = base64Encode(png);
  const std::string hash = sha256Hex(png);
  SaveItemRequest request;
  request.title = "Kürbissuppe";
  request.section = "recipe";
  request.body =
      "Kürbis würfeln und mit der Zwiebel anschwitzen.\nMit Brühe aufgießen und 20 Minuten "
      "köcheln lassen.\nFein pürieren, mit Sahne abschmecken.";
  request.tags = {words.tr("Soup"), "Herbst"};
  ContentDetails content;
  content.recipeYield = "4";
  content.recipeIngredients = std::vector<std::string>{"1 Hokkaido-Kürbis", "1 Zwiebel",
                                                       "800 ml Gemüsebrühe", "100 ml Sahne"};
  content.favorite = true;
  content.attachments.push_back(ValueMap{{"hash", hash},
                                         {"name", "kuerbis.png"},
                                         {"size", Value(static_cast<std::int64_t>(png.size()))},
                                         {"mime", "image/png"}});
  request.content = std::move(content);
  request.attachmentBlobs = ValueMap{{hash, base64}};
  RevisionPtr recipe = store(std::move(request));
  auto& recipeScreen = open<RecipeScreen>(recipe);
  ASSERT_TRUE(pumpUntil([&] { return recipeScreen.showsPicture(); }));
  shoot("recipe");
  testing::click(*app, "recipe-add-to-shopping");
  ASSERT_TRUE(pumpUntil([] { return testing::findWindow("shopping-target-dialog") != nullptr; }));
  Gtk::Window& target = *testing::findWindow("shopping-target-dialog");
  shoot("target", target);
  testing::click(target, "shopping-target-cancel");
  ASSERT_TRUE(pumpUntil([] { return testing::findWindow("shopping-target-dialog") == nullptr; }));
  app->stack().pop();
  settle();

  // The fields as the entry editor shows them.
  RevisionPtr base = [&] {
    SaveItemRequest baseList;
    baseList.title = "Grundausstattung";
    baseList.section = "packing";
    baseList.journal = ValueMap{{"packingKind", "base"}};
    baseList.shoppingItems = ValueList{};
    return store(std::move(baseList));
  }();
  auto* page = Gtk::make_managed<Page>("fields-page");
  page->setTitle(words.tr("Edit entry"));
  ValueList rows;
  for (const auto& [text, checked] : std::vector<std::pair<const char*, bool>>{
           {"Reisepass", true}, {"Ladekabel", false}, {"Sonnencreme", false}}) {
    rows.push_back(ValueMap{{"id", newUuid()}, {"text", text}, {"checked", checked}});
  }
  auto* packing = Gtk::make_managed<PackingFields>(
      words, *controller, ValueMap{{"packingKind", "trip"}, {"packingBase", base->key()}}, rows,
      std::nullopt, true, [](ValueMap) {}, [](ValueList) {});
  const std::string event = newUuid();
  ValueMap trip{
      {"destination", "Lissabon"},
      {"travelStart", "2026-05-02"},
      {"travelEvents", ValueList{ValueMap{{"id", event},
                                          {"text", "Alfama"},
                                          {"body", "Durch die Gassen bis zum Aussichtspunkt."},
                                          {"date", "2026-05-03"},
                                          {"checked", true}},
                                 ValueMap{{"id", newUuid()},
                                          {"text", "Belém"},
                                          {"body", ""},
                                          {"date", "2026-05-04"},
                                          {"checked", false}}}}};
  auto* travel = Gtk::make_managed<TravelFields>(
      words, clock, trip, true, false, nullptr, [](std::string) {}, nullptr, 0, [](ValueMap) {});
  auto* categories = Gtk::make_managed<RecipeCategoryToggles>(
      words, words.tr("Soup") + ", " + words.tr("Main course"), [](std::string) {});
  page->content().pack_start(*categories, Gtk::PACK_SHRINK);
  page->content().pack_start(*packing, Gtk::PACK_SHRINK);
  page->content().pack_start(*travel, Gtk::PACK_SHRINK);
  page->show_all();
  app->stack().push(*page);
  ASSERT_TRUE(pumpUntil([&] { return !app->stack().get_transition_running(); }));
  testing::click(*app, "edit-event-" + event);
  shoot("fields");
  packing->hide();
  shoot("trip");
  EXPECT_EQ(faults.messages(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Looks, ListsLookTest,
                         ::testing::Values(std::pair{"light", "de"}, std::pair{"dark", "de"},
                                           std::pair{"light", "ja"}, std::pair{"dark", "ja"}));

}  // namespace
}  // namespace pelmora
