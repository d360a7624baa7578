// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/editor/editor_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/base64.h"
#include "app/models/entry_details.h"
#include "app/models/ids.h"
#include "app/navigation/editor_navigation.h"
#include "app/screens/app_screen_factory.h"
#include "app/screens/document/document_editor.h"
#include "app/screens/pelmora_app.h"
#include "app/widgets/spell_checking.h"
#include "tests/services/test_pictures.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/app_window_fixture.h"

namespace pelmora {
namespace {

using testing::findByName;
using testing::pumpUntil;
using testing::settle;

const WindowLanguage kGerman{"de"};

class EditorScreenTest : public testing::AppWindowFixture {
 protected:
  void show(int width = 1280, int height = 800) {
    PelmoraAppOptions options = appOptions();
    options.editorScreens = std::make_shared<AppScreenFactory>();
    showApp(std::move(options), width, height);
  }

  EditorScreen& open(RevisionPtr revision, const std::string& section,
                     std::optional<ValueMap> data = std::nullopt, ValueMap extraBlobs = {}) {
    if (!app) show();
    EditorScreenOptions options;
    options.controller = controller.get();
    options.revision = std::move(revision);
    options.initialSection = section;
    options.data = std::move(data);
    options.extraBlobs = std::move(extraBlobs);
    options.clock = &clock;
    auto* screen = Gtk::make_managed<EditorScreen>(std::move(options));
    app->stack().push(*screen);
    // The screen below leaves the display once the stack's transition ends.
    Gtk::Widget* below = app->stack().root();
    pumpUntil([&] { return !below->get_mapped(); });
    settle();
    return *screen;
  }

  template <class T = Gtk::Widget>
  T& shown(const std::string& name) {
    return testing::shown<T>(*app, name);
  }

  void type(const std::string& field, const std::string& text) {
    testing::typeText(shown<Gtk::Entry>(field), text);
  }
  // Types `text` at the end of the text view `field`.
  void typeBody(const std::string& field, const std::string& text) {
    Glib::RefPtr<Gtk::TextBuffer> buffer = shown<Gtk::TextView>(field).get_buffer();
    buffer->place_cursor(buffer->end());
    buffer->insert_at_cursor(text);
    settle();
  }

  // Waits until the editor left the stack (or gives up) and the controller is idle.
  bool closed() {
    const bool gone = pumpUntil([&] { return app->stack().depth() == 1u; });
    pumpUntil([&] { return !controller->busy(); });
    settle();
    return gone;
  }

  // The one entry saved, or null.
  RevisionPtr onlyEntry() {
    const auto items = controller->notebook().items();
    return items.size() == 1 ? items.front() : nullptr;
  }

  // Clicks the button `button` of the dialog `dialog` once it is shown.
  void answer(const std::string& dialog, const std::string& button) {
    ASSERT_TRUE(pumpUntil([&] { return testing::findWindow(dialog) != nullptr; })) << dialog;
    testing::click(*testing::findWindow(dialog), button);
    pumpUntil([&] { return testing::findWindow(dialog) == nullptr; });
    settle();
  }

  // A saved note of text, one picture and text, with the picture as its attachment.
  RevisionPtr saveNoteWithPicture(const std::string& before = "Vorher\n",
                                  const std::string& after = "Nachher") {
    SaveItemRequest request;
    request.section = "note";
    request.title = "Garten";
    request.body = before + after;
    request.journal =
        ValueMap{{"bodyBlocks", ValueList{Value(ValueMap{{"type", "text"}, {"text", before}}),
                                          Value(ValueMap{{"type", "image"}, {"hash", pictureHash}}),
                                          Value(ValueMap{{"type", "text"}, {"text", after}})}}};
    ContentDetails content;
    content.attachments = ValueList{pictureReference()};
    request.content = std::move(content);
    request.attachmentBlobs = ValueMap{{pictureHash, base64Encode(picture)}};
    EXPECT_TRUE(blockOn(controller->saveItem(std::move(request))))
        << controller->error().value_or("");
    return onlyEntry();
  }
  Value pictureReference() const {
    return ValueMap{{"hash", pictureHash},
                    {"name", "beet.png"},
                    {"size", Value(static_cast<std::int64_t>(picture.size()))},
                    {"mime", "image/png"}};
  }

  const Bytes picture = testing::encodedPicture("png", 320, 200, 0x3a8f4c);
  const std::string pictureHash = sha256Hex(picture);
  std::shared_ptr<EditorNavigation> navigation;
};

TEST_F(EditorScreenTest, ANewEntryOpensWithTheKeyboardInItsTitle) {
  // Through the window's navigation, as "New entry" opens it: the entry screen hosts the editor.
  show();
  detach(app->editors().open(*controller, nullptr, false, "note"));
  ASSERT_TRUE(pumpUntil([&] { return findByName(*app, "entry-title") != nullptr; }));
  settle();
  EXPECT_TRUE(shown<Gtk::Entry>("entry-title").has_focus());
}

TEST_F(EditorScreenTest, AnEmptyDraftIsNotSaved) {
  // A task with only a due date has nothing to keep.
  EditorScreen& screen = open(nullptr, "task");
  screen.setDueDate("2027-01-15");
  settle();
  testing::click(*app, "save-entry");
  settle();
  EXPECT_EQ(app->messages().text(), kGerman.tr("Enter a title or some content."));
  EXPECT_TRUE(controller->notebook().items().empty());
  EXPECT_EQ(app->stack().depth(), 2u);
  EXPECT_FALSE(screen.state().saving);
}

TEST_F(EditorScreenTest, BlankListAndRecipeTitlesGetTheirDefaultTitle) {
  struct Case {
    std::string section;
    std::optional<ValueMap> data;
    std::string ingredients;
    std::string title;
  };
  const ValueList items{Value(ValueMap{{"id", "i1"}, {"text", "Milk"}, {"checked", false}})};
  const Case cases[] = {
      {"shopping", ValueMap{{"section", "shopping"}, {"shoppingItems", items}}, "",
       kGerman.tr("Shopping list")},
      {"recipe", std::nullopt, "200 g flour\n  2 eggs  \n\n", kGerman.tr("Recipe")},
      {"packing", ValueMap{{"section", "packing"}, {"shoppingItems", items}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    open(nullptr, c.section, c.data);
    if (!c.ingredients.empty()) {
      typeBody("recipe-ingredients", c.ingredients);
    }
    testing::click(*app, "save-entry");
    ASSERT_TRUE(closed()) << controller->error().value_or("");
    RevisionPtr saved = onlyEntry();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->data().get("title")->asString(), c.title);
    if (c.section == "recipe") {
      const ValueList lines{Value("200 g flour"), Value("2 eggs")};
      EXPECT_EQ(*saved->data().get("recipeIngredients"), Value(lines));
    } else {
      EXPECT_EQ(*saved->data().get("shoppingItems"), Value(items));
    }
    ASSERT_TRUE(blockOn(controller->deleteItem(saved->key(), saved->id())));
    ASSERT_TRUE(controller->notebook().items().empty());
  }
}

TEST_F(EditorScreenTest, SwitchingSectionsKeepsTheBody) {
  SaveItemRequest request;
  request.section = "note";
  request.title = "Rich";
  request.body = "Rich words";
  request.journal = ValueMap{
      {"bodyBlocks", ValueList{Value(ValueMap{{"type", "text"}, {"text", "Rich words"}})}}};
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(request))));
  EditorScreen& screen = open(onlyEntry(), "note");
  shown<Gtk::ComboBoxText>("entry-category").set_active_id("task");
  settle();
  EXPECT_EQ(screen.state().section, "task");
  EXPECT_TRUE(testing::findShown(*app, "entry-body")) << "a task has a plain body";
  EXPECT_EQ(shown<Gtk::TextView>("entry-body").get_buffer()->get_text().raw(), "Rich words");
  testing::click(*app, "save-entry");
  ASSERT_TRUE(closed());
  RevisionPtr saved = onlyEntry();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->data().get("section")->asString(), "task");
  EXPECT_EQ(saved->data().get("body")->asString(), "Rich words");
  EXPECT_TRUE(saved->data().get("bodyBlocks")->isNull());

  // Back to a note: the document starts with one text block holding the plain body.
  EditorScreen& again = open(saved, "task");
  typeBody("entry-body", " and more");
  shown<Gtk::ComboBoxText>("entry-category").set_active_id("note");
  settle();
  const ValueList expected{Value(ValueMap{{"type", "text"}, {"text", "Rich words and more"}})};
  EXPECT_EQ(Value(again.state().blocks), Value(expected));
  EXPECT_EQ(*again.draftData().find("bodyBlocks"), Value(expected));
}

TEST_F(EditorScreenTest, ANoteSavesItsDocumentAndItsText) {
  EditorScreen& screen = open(nullptr, "note");
  ASSERT_NE(screen.documentEditor(), nullptr) << "a note is edited as a document";
  // As the keyboard types: user actions at the cursor.
  Gtk::TextView& field = shown<Gtk::TextView>("document-content");
  field.grab_focus();
  field.get_buffer()->insert_interactive_at_cursor("First line\n");
  field.get_buffer()->insert_interactive_at_cursor("second line");
  settle();
  EXPECT_TRUE(screen.state().dirty);
  testing::click(*app, "save-entry");
  ASSERT_TRUE(closed()) << controller->error().value_or("");
  RevisionPtr saved = onlyEntry();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->data().get("body")->asString(), "First line\nsecond line");
  const ValueList expected{Value(ValueMap{{"type", "text"}, {"text", "First line\nsecond line"}})};
  EXPECT_EQ(*saved->data().get("bodyBlocks"), Value(expected));
}

// A long body reaches the view in two steps; what is saved is always the whole text.
TEST_F(EditorScreenTest, ALongBodyIsKeptWhole) {
  std::string body;
  for (int i = 0; body.size() < 3 * EditorScreen::kFirstBodyBytes; ++i) {
    body += "Zeile " + std::to_string(i) + " mit Umlauten äöü\n";
  }
  SaveItemRequest request;
  request.section = "task";
  request.title = "Long";
  request.body = body;
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(request))));
  if (!app) show();
  EditorScreenOptions options;
  options.controller = controller.get();
  options.revision = onlyEntry();
  options.clock = &clock;
  auto* screen = Gtk::make_managed<EditorScreen>(std::move(options));
  EXPECT_EQ(screen->body(), body) << "before it is shown";
  app->stack().push(*screen);
  settle();
  EXPECT_EQ(screen->body(), body);
  ASSERT_TRUE(pumpUntil(
      [&] { return shown<Gtk::TextView>("entry-body").get_buffer()->get_text().raw() == body; }));
  typeBody("entry-body", "end");
  EXPECT_TRUE(blockOn(screen->save(true)));
  ASSERT_TRUE(closed());
  EXPECT_EQ(onlyEntry()->data().get("body")->asString(), body + "end");
}

TEST_F(EditorScreenTest, ALongTripTextIsShownWholeInItsReadOnlyDetails) {
  // A saved trip opens with its details read-only; a long text there is a read-only text view
  // that receives the whole text (a wrapped label of it would stall the loop for seconds).
  std::string text;
  for (int i = 0; text.size() < 3 * EditorScreen::kFirstBodyBytes; ++i) {
    text += "Tag " + std::to_string(i) + " am Fjord, Möwen und Regen\n";
  }
  SaveItemRequest request;
  request.section = "travel";
  request.title = "Norwegen";
  request.body = text;
  request.journal =
      ValueMap{{"bodyBlocks", ValueList{Value(ValueMap{{"type", "text"}, {"text", text}})}}};
  ASSERT_TRUE(blockOn(controller->saveItem(std::move(request))));
  if (!app) show();
  EditorScreenOptions options;
  options.controller = controller.get();
  options.revision = onlyEntry();
  options.clock = &clock;
  auto* screen = Gtk::make_managed<EditorScreen>(std::move(options));
  app->stack().push(*screen);
  settle();
  ASSERT_TRUE(pumpUntil(
      [&] { return shown<Gtk::TextView>("journal-text").get_buffer()->get_text().raw() == text; }));
  EXPECT_FALSE(shown<Gtk::TextView>("journal-text").get_editable());
  EXPECT_EQ(screen->body(), text);
}

TEST_F(EditorScreenTest, AnInlinePictureLeavesWithItsAttachmentAndComesBackWithUndo) {
  EditorScreen& screen = open(saveNoteWithPicture(), "note");
  DocumentEditor* document = screen.documentEditor();
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(document->tiles().size(), 1u);
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));

  document->tiles()[0]->removeButton().clicked();
  settle();
  EXPECT_TRUE(screen.state().attachments.empty()) << "the picture's attachment left with it";
  EXPECT_TRUE(screen.referencedImages().empty());
  EXPECT_EQ(screen.body(), "Vorher\nNachher");

  ASSERT_TRUE(testing::pressKey(document->field(), GDK_KEY_z, GDK_CONTROL_MASK));
  settle();
  EXPECT_EQ(Value(screen.state().attachments), Value(ValueList{pictureReference()}))
      << "undo brings the reference back";
  ASSERT_EQ(document->tiles().size(), 1u);

  // Removed again and saved: neither the picture nor its attachment is kept.
  document->tiles()[0]->removeButton().clicked();
  settle();
  testing::click(*app, "save-entry");
  ASSERT_TRUE(closed()) << controller->error().value_or("");
  RevisionPtr saved = onlyEntry();
  ASSERT_TRUE(saved);
  const ValueList expected{Value(ValueMap{{"type", "text"}, {"text", "Vorher\nNachher"}})};
  EXPECT_EQ(*saved->data().get("bodyBlocks"), Value(expected));
  const Value* attachments = saved->data().get("attachments");
  EXPECT_TRUE(!attachments || attachments->isNull() ||
              (attachments->isList() && attachments->asList().empty()));
}

// A long note with a picture far down reaches the document editor in two steps, with spelling
// checked as it arrives; what is typed before and after the rest joined, and what is saved, is the
// whole text. Insertions that are no user action (the field's text set by program, as the
// benchmark types) change the buffer only after the buffer's signals: the spelling checker
// handles the insertion after the editor and still holds its position.
TEST_F(EditorScreenTest, AOneMebibyteNoteIsEditedWholeInTheDocumentEditor) {
  const std::string line =
      "Ein langer Absatz mit gewöhnlichen Wörtern und Feelern, damit die Zeilen umbrechen.\n";
  std::string before;
  while (before.size() < 600'000) before += line;
  std::string after;
  while (before.size() + after.size() < (1u << 20)) after += line;
  const std::string body = before + after;
  RevisionPtr note = saveNoteWithPicture(before, after);
  ASSERT_TRUE(note);
  if (!app) show();
  EditorScreenOptions options;
  options.controller = controller.get();
  options.revision = note;
  options.clock = &clock;
  auto* screen = Gtk::make_managed<EditorScreen>(std::move(options));
  app->stack().push(*screen);
  // Typed before the rest of the text has joined the field.
  DocumentEditor* document = screen->documentEditor();
  ASSERT_NE(document, nullptr);
  ASSERT_FALSE(document->complete());
  EXPECT_TRUE(document->tiles().empty()) << "the picture is in the part still waiting";
  auto buffer = document->field().get_buffer();
  buffer->place_cursor(buffer->begin());
  buffer->insert_interactive_at_cursor("Anfang ", true);
  EXPECT_EQ(screen->body(), "Anfang " + body);
  ASSERT_TRUE(pumpUntil([&] { return document->complete(); }));
  testing::pumpFor(300);  // the spelling checks what is shown
  ASSERT_EQ(document->tiles().size(), 1u);
  const long characters = g_utf8_strlen(body.c_str(), -1);
  EXPECT_EQ(buffer->get_char_count(), characters + 7 + 1);

  testing::LoggedFaults faults;
  // Keys at the end of the text.
  document->field().grab_focus();
  ASSERT_TRUE(testing::pressKey(document->field(), GDK_KEY_End, GDK_CONTROL_MASK));
  for (const guint key : {GDK_KEY_E, GDK_KEY_n, GDK_KEY_d, GDK_KEY_e}) {
    ASSERT_TRUE(testing::pressKey(document->field(), key));
  }
  // Set by program near the start: a letter, and the picture's own character, which the field
  // turns into U+FFFD once the insertion is over.
  const char16_t token = document->input().text()[g_utf8_strlen(before.c_str(), -1) + 7];
  ASSERT_TRUE(document->input().isToken(token));
  buffer->place_cursor(buffer->get_iter_at_offset(7));
  buffer->insert_at_cursor("x");
  buffer->insert_at_cursor(toUtf8(std::u16string(1, token)));
  testing::pumpFor(300);
  EXPECT_TRUE(faults.messages().empty()) << faults.messages().front();
  EXPECT_EQ(document->tiles().size(), 1u);
  const std::string expected = "Anfang x\xEF\xBF\xBD" + body + "Ende";
  EXPECT_EQ(screen->body(), expected);
  EXPECT_EQ(Value(screen->state().attachments), Value(ValueList{pictureReference()}));
  EXPECT_TRUE(blockOn(screen->save(true)));
  ASSERT_TRUE(closed());
  EXPECT_EQ(onlyEntry()->data().get("body")->asString(), expected);
}

TEST_F(EditorScreenTest, CommandSSavesOnceWhileASaveRuns) {
  for (const GdkModifierType modifier : {GDK_CONTROL_MASK, GDK_META_MASK}) {
    SCOPED_TRACE(modifier);
    open(nullptr, "note");
    type("entry-title", "Quick thought");
    EXPECT_TRUE(testing::pressKey(*window, GDK_KEY_s, modifier));
    EXPECT_TRUE(testing::pressKey(*window, GDK_KEY_s, modifier));
    ASSERT_TRUE(closed());
    ASSERT_EQ(controller->notebook().items().size(), 1u);
    RevisionPtr saved = onlyEntry();
    ASSERT_TRUE(blockOn(controller->deleteItem(saved->key(), saved->id())));
  }
}

TEST_F(EditorScreenTest, ClosingWithChangesAsksToDiscard) {
  open(nullptr, "note");
  // Nothing typed: the screen closes without asking.
  testing::click(*app, "back");
  ASSERT_TRUE(closed());

  open(nullptr, "note");
  type("entry-title", "Half a thought");
  testing::click(*app, "back");
  answer("discard-draft-dialog", "discard-draft-cancel");
  EXPECT_EQ(app->stack().depth(), 2u) << "Keep editing";
  testing::pressKey(*window, GDK_KEY_Escape);
  answer("discard-draft-dialog", "discard-draft-confirm");
  EXPECT_TRUE(closed());
  EXPECT_TRUE(controller->notebook().items().empty());

  // After a successful save nothing is asked.
  EditorScreen& screen = open(nullptr, "note");
  type("entry-title", "Kept");
  EXPECT_TRUE(blockOn(screen.save(false)));
  settle();
  testing::click(*app, "back");
  EXPECT_TRUE(closed());
  EXPECT_EQ(testing::findWindow("discard-draft-dialog"), nullptr);
}

TEST_F(EditorScreenTest, PrepareToLeaveAsksAboutADraft) {
  struct Case {
    const char* name;
    bool dirty;
    const char* button;  // none: no dialog
    bool answer;
    std::size_t saved;
  };
  const Case cases[] = {
      {"clean", false, nullptr, true, 0},
      {"keep editing", true, "switch-entry-cancel", false, 0},
      {"discard", true, "switch-entry-discard", true, 0},
      {"save", true, "switch-entry-save", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorScreen& screen = open(nullptr, "idea");
    if (c.dirty) type("entry-title", "An idea");
    std::optional<bool> result;
    auto ask = [](EditorScreen& s, std::optional<bool>& out) -> Task<void> {
      out = co_await s.prepareToLeave();
    };
    detach(ask(screen, result));
    if (c.button) answer("switch-entry-dialog", c.button);
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, c.answer);
    pumpUntil([&] { return !controller->busy(); });
    EXPECT_EQ(controller->notebook().items().size(), c.saved);
    EXPECT_EQ(app->stack().depth(), 2u) << "the screen leaves when its host closes it";
    app->stack().pop();
    settle();
    for (const RevisionPtr& item : controller->notebook().items()) {
      ASSERT_TRUE(blockOn(controller->deleteItem(item->key(), item->id())));
    }
  }
}

TEST_F(EditorScreenTest, DeletingAsksAndRemovesTheEntry) {
  RevisionPtr entry = save("Old plan", "task");
  open(entry, "task");
  testing::click(*app, "delete-entry");
  answer("delete-entry-dialog", "delete-entry-cancel");
  EXPECT_EQ(app->stack().depth(), 2u);
  EXPECT_TRUE(controller->notebook().current(entry->key()));
  testing::click(*app, "delete-entry");
  answer("delete-entry-dialog", "delete-entry-confirm");
  ASSERT_TRUE(closed());
  EXPECT_TRUE(controller->notebook().items().empty());
  // A new entry has nothing to delete.
  open(nullptr, "task");
  EXPECT_EQ(testing::findShown(*app, "delete-entry"), nullptr);
}

// What is typed into a list's add field but not yet added is saved with the list.
TEST_F(EditorScreenTest, PendingListInputIsSavedWithTheList) {
  for (const char* section : {"shopping", "packing"}) {
    SCOPED_TRACE(section);
    open(nullptr, section);
    const std::string field = std::string(section) + "-add";
    type(field, "Sunscreen");
    testing::click(*app, "save-entry");
    ASSERT_TRUE(closed()) << controller->error().value_or("");
    RevisionPtr saved = onlyEntry();
    ASSERT_TRUE(saved);
    const Value* items = saved->data().get("shoppingItems");
    ASSERT_TRUE(items && items->isList());
    ASSERT_EQ(items->asList().size(), 1u);
    EXPECT_EQ(items->asList().front().get("text")->asString(), "Sunscreen");
    ASSERT_TRUE(blockOn(controller->deleteItem(saved->key(), saved->id())));
  }
}

TEST_F(EditorScreenTest, RecipeChipsEditTheCategories) {
  EditorScreen& screen = open(nullptr, "recipe");
  type("tag-field", "quick, Suppe");
  EXPECT_TRUE(shown<Gtk::ToggleButton>("recipe-category-5").get_active()) << "Suppe";
  shown<Gtk::ToggleButton>("recipe-category-0").set_active(true);
  settle();
  EXPECT_EQ(screen.state().tags, "quick, Suppe, Frühstück");
  shown<Gtk::ToggleButton>("recipe-category-5").set_active(false);
  settle();
  EXPECT_EQ(screen.state().tags, "quick, Frühstück");
  EXPECT_EQ(shown<Gtk::Entry>("tag-field").get_text().raw(), "quick, Frühstück");
}

TEST_F(EditorScreenTest, TheCodeLanguageTakesAnyText) {
  EditorScreen& screen = open(nullptr, "snippet");
  type("code-language-entry", "  Zig ");
  EXPECT_TRUE(screen.state().dirty);
  typeBody("code-input", "const x = 1;");
  testing::click(*app, "save-entry");
  ASSERT_TRUE(closed());
  EXPECT_EQ(onlyEntry()->data().get("codeLanguage")->asString(), "Zig");
  EXPECT_TRUE(onlyEntry()->data().get("bodyBlocks")->isNull());
}

TEST_F(EditorScreenTest, SpellCheckingFollowsTheWindowLanguage) {
  if (!SpellChecking::dictionaryFor("de")) GTEST_SKIP() << "no German dictionary here";
  EditorScreen& screen = open(nullptr, "note");
  ASSERT_NE(screen.spelling(), nullptr);
  EXPECT_EQ(screen.spelling()->dictionary(), std::optional<std::string>("de_DE"));
  if (SpellChecking::dictionaryFor("en")) {
    EXPECT_TRUE(screen.spelling()->chooseLanguage("en"));
    EXPECT_EQ(screen.spelling()->dictionary(), std::optional<std::string>("en_US"));
  }
  EXPECT_FALSE(screen.spelling()->chooseLanguage("ja"));
  // Checking never changes the text by itself.
  type("entry-title", "Teh qick fox");
  EXPECT_EQ(screen.state().title, "Teh qick fox");
}

TEST_F(EditorScreenTest, EveryControlIsNamedAndReachedByTab) {
  struct Case {
    const char* section;
    bool withDate;
  };
  for (const Case c : {Case{"task", true}, Case{"recipe", false}, Case{"snippet", false},
                       Case{"homework", true}, Case{"travel", false}, Case{"note", false},
                       Case{"shopping", false}, Case{"packing", false}}) {
    SCOPED_TRACE(c.section);
    EditorScreen& screen = open(nullptr, c.section);
    if (c.withDate) screen.setDueDate("2027-03-01");
    settle();
    EXPECT_TRUE(testing::everyControlNamed(*window));
    EXPECT_TRUE(testing::everyControlReachedByTab(*window));
    app->stack().pop();
    settle();
  }
}

// Not a check: draws editors of several sections in light and dark, German and Japanese, 1280
// and 480 wide, for looking at. Run with --gtest_also_run_disabled_tests; the pictures go to the
// folder named by PELMORA_SHOTS_DIR (the temporary folder when unset).
TEST_F(EditorScreenTest, DISABLED_DrawsTheEditors) {
  const char* folder = std::getenv("PELMORA_SHOTS_DIR");
  const std::filesystem::path shots = folder ? folder : std::filesystem::temp_directory_path();
  struct Entry {
    std::string section;
    ValueMap data;
    ValueMap blobs = {};
  };
  const std::vector<Entry> entries = {
      {"note",
       ValueMap{{"section", "note"},
                {"title", "Ideen für den Garten"},
                {"body", "Tomaten an die Südwand, Kräuter in Töpfe.\nKompost umsetzen."},
                {"bodyBlocks",
                 ValueList{Value(ValueMap{{"type", "text"},
                                          {"text", "Tomaten an die Südwand, Kräuter in Töpfe.\n"}}),
                           Value(ValueMap{{"type", "image"}, {"hash", pictureHash}}),
                           Value(ValueMap{{"type", "text"}, {"text", "\nKompost umsetzen."}})}},
                {"attachments", ValueList{pictureReference()}},
                {"tags", ValueList{Value("Garten"), Value("Frühling")}},
                {"flag", "green"}},
       ValueMap{{pictureHash, base64Encode(picture)}}},
      {"task", ValueMap{{"section", "task"},
                        {"title", "Steuererklärung abgeben"},
                        {"body", "Belege sortieren, Formular ausfüllen."},
                        {"dueDate", "2026-12-20"},
                        {"tags", ValueList{Value("Büro")}}}},
      {"recipe", ValueMap{{"section", "recipe"},
                          {"title", "Kürbissuppe"},
                          {"body", "Kürbis würfeln, mit Zwiebeln anschwitzen, pürieren."},
                          {"recipeYield", "4 Portionen"},
                          {"recipeIngredients", ValueList{Value("1 Hokkaido"), Value("2 Zwiebeln"),
                                                          Value("500 ml Brühe")}},
                          {"tags", ValueList{Value("Suppe")}},
                          {"favorite", true}}},
      {"homework", ValueMap{{"section", "homework"},
                            {"title", "Aufsatz über den Herbst"},
                            {"subject", "Deutsch"},
                            {"dueDate", "2026-12-18"},
                            {"body", "Mindestens zwei Seiten."}}},
      {"travel", ValueMap{{"section", "travel"},
                          {"title", "Wochenende in Lissabon"},
                          {"body", "Tram 28 früh nehmen."}}},
  };
  for (const char* language : {"de", "ja"}) {
    for (const char* theme : {"light", "dark"}) {
      TearDown();
      const std::string profile = std::string(language) + "_" + theme;
      controller = std::make_unique<NotesController>(
          FileLocalStore(temp / profile, Fs::posix(), clock), clock);
      ASSERT_TRUE(blockOn(controller->initialize()));
      ASSERT_TRUE(setConfig("theme", theme));
      ASSERT_TRUE(setConfig("language", language));
      for (const Entry& entry : entries) {
        for (const int width : {1280, 480}) {
          TearDown();
          show(width, 800);
          open(nullptr, entry.section, entry.data, entry.blobs);
          settle();
          testing::pumpFor(300);
          settle();
          auto shot = Gdk::Pixbuf::create(window->get_window(), 0, 0, window->get_width(),
                                          window->get_height());
          shot->save((shots / ("editor_" + entry.section + "_" + profile + "_" +
                               std::to_string(width) + ".png"))
                         .string(),
                     "png");
          app->stack().pop();
          settle();
        }
      }
    }
  }
}

}  // namespace
}  // namespace pelmora
