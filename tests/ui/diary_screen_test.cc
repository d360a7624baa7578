// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/diary/diary_screen.h"

#include <gdkmm/pixbuf.h>
#include <glib.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/entry.h>
#include <gtkmm/revealer.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/screens/app_screen_factory.h"
#include "app/screens/editor/editor_screen.h"
#include "app/screens/pelmora_app.h"
#include "app/services/local_store.h"
#include "app/services/notes_controller.h"
#include "app/services/platform_folder_gateway.h"
#include "tests/services/temp_folder.h"
#include "tests/services/test_pictures.h"
#include "tests/support/fake_clock.h"
#include "tests/support/gui_test_support.h"
#include "toolkit/observer_list.h"

namespace pelmora {
namespace {

using testing::findByName;
using testing::findShown;
using testing::pumpUntil;
using testing::settle;

const WindowLanguage kGerman{"de"};
const std::string kPassword = "correct horse battery";

// A real controller on a fresh workspace, a window root with the application's screens, and the
// application's lifecycle under the test's control: the window root hears each state first and
// the unlock cache after it, as the application's start-up wires them.
class DiaryScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders = std::make_shared<PlatformFolderGateway>(nullptr, clock);
    controller = std::make_unique<NotesController>(
        FileLocalStore(temp / "pelmora", Fs::posix(), clock), folders, clock,
        [this](std::function<void(LifecycleState)> observer) {
          return lifecycle.add(std::move(observer));
        });
    ASSERT_TRUE(blockOn(controller->initialize())) << controller->error().value_or("");
    ASSERT_TRUE(blockOn(controller->setVisibleSections({"note", "journal"})));
    show();
  }
  void TearDown() override {
    window.reset();
    app.reset();
  }

  void show(int width = 1280, int height = 800) {
    window.reset();
    app.reset();
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.clock = &clock;
    options.editorScreens = std::make_shared<AppScreenFactory>();
    options.assetsDir = PELMORA_BUNDLE_DIR "/data/assets";
    app = std::make_unique<PelmoraApp>(std::move(options));
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(width, height);
    window->add(*app);
    window->show_all();
    settle();
  }

  void setLifecycle(LifecycleState state) {
    app->onLifecycle(state);
    lifecycle.notify(state);
    settle();
  }

  // Opens an entry as the home screen does and returns the entry screen it shows.
  DiaryScreen& open(RevisionPtr revision, const std::string& section) {
    blockOn(app->editors().open(*controller, std::move(revision), false, section));
    auto* screen = dynamic_cast<DiaryScreen*>(app->stack().top());
    if (!screen) throw std::runtime_error("no entry screen on top");
    Gtk::Widget* below = app->stack().root();
    pumpUntil([&] { return !below->get_mapped(); });
    settle();
    return *screen;
  }
  void close() {
    app->stack().pop();
    settle();
  }

  template <class T = Gtk::Widget>
  T& shown(const std::string& name) {
    return testing::shown<T>(*app, name);
  }
  bool isShown(const std::string& name) { return findShown(*app, name) != nullptr; }
  std::string entryText(const std::string& name) {
    return gtk_entry_get_text(shown<Gtk::Entry>(name).gobj());
  }

  // Types the password (twice while a new one is set) and waits for the answer.
  void unlockWith(DiaryScreen& screen, const std::string& password) {
    testing::typeText(shown<Gtk::Entry>("diary-password"), password);
    if (screen.state().creating()) {
      testing::typeText(shown<Gtk::Entry>("diary-password-repeat"), password);
    }
    testing::click(*app, "diary-unlock");
    ASSERT_TRUE(pumpUntil([&] { return !screen.state().busy; }, std::chrono::seconds(30)));
    settle();
  }
  // Waits for a restore from the cache or a lock to end.
  void idle(DiaryScreen& screen) {
    ASSERT_TRUE(pumpUntil([&] { return !screen.state().busy; }, std::chrono::seconds(30)));
    settle();
  }

  void typeBody(const std::string& text) {
    Glib::RefPtr<Gtk::TextBuffer> buffer = shown<Gtk::TextView>("document-content").get_buffer();
    buffer->place_cursor(buffer->end());
    buffer->insert_interactive_at_cursor(text, true);
    settle();
  }
  std::string bodyText() {
    return shown<Gtk::TextView>("document-content").get_buffer()->get_text(true);
  }

  // Saves through the editor's button and waits until the notebook has it.
  bool saveInEditor(DiaryScreen& screen) {
    testing::click(*app, "save-entry");
    const bool done = pumpUntil(
        [&] { return screen.editor() && !screen.editor()->state().saving && !controller->busy(); },
        std::chrono::seconds(30));
    settle();
    return done && !screen.editor()->state().dirty;
  }

  // Flips the editor's protection switch, which asks when the entry is stored.
  void flipProtection(bool on) {
    auto* toggle = dynamic_cast<Gtk::Switch*>(findByName(*app, "diary-password-protection"));
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(toggle->get_active(), on);
    toggle->set_active(on);
    settle();
  }
  void answer(const std::string& dialog, const std::string& button) {
    ASSERT_TRUE(pumpUntil([&] { return testing::findWindow(dialog) != nullptr; })) << dialog;
    testing::click(*testing::findWindow(dialog), button);
    pumpUntil([&] { return testing::findWindow(dialog) == nullptr; });
    settle();
  }

  // A diary set up and saved through the screen, then closed, with the cache cleared.
  RevisionPtr storeDiary(const std::string& title, const std::string& body) {
    DiaryScreen& screen = open(nullptr, "diary");
    unlockWith(screen, kPassword);
    EXPECT_EQ(screen.view(), DiaryScreen::View::Unlocked);
    testing::typeText(shown<Gtk::Entry>("entry-title"), title);
    typeBody(body);
    EXPECT_TRUE(saveInEditor(screen));
    close();
    controller->diaryUnlocks().clear();
    return controller->diaryRevision();
  }

  const Value& storedEnvelope() {
    static const Value none;
    const RevisionPtr diary = controller->diaryRevision();
    const Value* envelope = diary ? diary->data().get("protectedDiary") : nullptr;
    return envelope ? *envelope : none;
  }

  testing::TempFolder temp;
  FakeClock clock;
  ObserverList<LifecycleState> lifecycle;
  std::shared_ptr<PlatformFolderGateway> folders;
  std::unique_ptr<NotesController> controller;
  std::unique_ptr<PelmoraApp> app;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(DiaryScreenTest, ANewJournalOffersTheChoiceAndThePlainDiary) {
  DiaryScreen& screen = open(nullptr, "journal");
  EXPECT_EQ(screen.view(), DiaryScreen::View::Setup);
  EXPECT_EQ(shown<Gtk::Label>("screen-title").get_text(), kGerman.tr("Diary"));
  EXPECT_TRUE(isShown("setup-diary-protected"));
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));

  testing::click(*app, "setup-diary-plain");
  EXPECT_EQ(screen.view(), DiaryScreen::View::Plain);
  ASSERT_NE(screen.editor(), nullptr);
  EXPECT_EQ(screen.editor()->state().section, "journal");
  EXPECT_FALSE(screen.state().protection);
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));

  // Every other section gets the plain editor at once.
  close();
  DiaryScreen& note = open(nullptr, "note");
  EXPECT_EQ(note.view(), DiaryScreen::View::Plain);
  EXPECT_EQ(note.editor()->state().section, "note");
}

TEST_F(DiaryScreenTest, ANewPasswordIsCheckedBeforeAnyDerivation) {
  DiaryScreen& screen = open(nullptr, "journal");
  testing::click(*app, "setup-diary-protected");
  ASSERT_EQ(screen.view(), DiaryScreen::View::Lock);
  EXPECT_TRUE(screen.state().creating());
  EXPECT_TRUE(isShown("diary-password-repeat"));
  EXPECT_FALSE(isShown("diary-continue-plain")) << "no draft to go back to";
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));

  struct Case {
    const char* why;
    std::string password;
    std::string repeat;
  };
  const Case cases[] = {
      {"11 code points", "abcdefghijk", "abcdefghijk"},
      {"11 code points, one outside the basic plane", "abcdefghij\U0001F600",
       "abcdefghij\U0001F600"},
      {"inputs differ", "abcdefghijkl", "abcdefghijkm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::typeText(shown<Gtk::Entry>("diary-password"), c.password);
    testing::typeText(shown<Gtk::Entry>("diary-password-repeat"), c.repeat);
    // Answered inside the click: a derivation would still be running on its worker.
    shown<Gtk::Button>("diary-unlock").clicked();
    EXPECT_TRUE(screen.state().failed);
    EXPECT_FALSE(screen.state().busy);
    EXPECT_FALSE(screen.state().openDiary.has_value());
    settle();
    EXPECT_EQ(shown<Gtk::Label>("diary-error").get_text(),
              kGerman.tr("Could not verify the password or diary."));
    EXPECT_EQ(entryText("diary-password"), "");
    EXPECT_EQ(entryText("diary-password-repeat"), "");
  }
  EXPECT_FALSE(controller->diaryUnlocks().active());

  // Twelve code points, one of them outside the basic plane, are enough.
  unlockWith(screen, "abcdefghijk\U0001F600");
  EXPECT_EQ(screen.view(), DiaryScreen::View::Unlocked);
  EXPECT_FALSE(screen.state().failed);
  EXPECT_TRUE(controller->diaryUnlocks().active());
  EXPECT_EQ(screen.editor()->state().section, "diary");
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));
}

TEST_F(DiaryScreenTest, PasswordInputsAreMaskedAndNeverReachAClipboard) {
  open(nullptr, "diary");
  auto& field = shown<Gtk::Entry>("diary-password");
  EXPECT_FALSE(field.get_visibility());
  EXPECT_EQ(field.get_invisible_char(), gunichar{0x2022});
  EXPECT_EQ(field.get_input_purpose(), Gtk::INPUT_PURPOSE_PASSWORD);
  EXPECT_TRUE((field.get_input_hints() & Gtk::INPUT_HINT_NO_SPELLCHECK) != Gtk::InputHints(0));
  EXPECT_FALSE(field.get_completion());
  EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(GTK_WIDGET(field.gobj()))),
            ATK_ROLE_PASSWORD_TEXT);

  auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  auto primary = Gtk::Clipboard::get(GDK_SELECTION_PRIMARY);
  clipboard->set_text("before");
  primary->set_text("before");
  settle();
  testing::typeText(field, "secret diary words");
  field.select_region(0, -1);
  g_signal_emit_by_name(field.gobj(), "copy-clipboard");
  g_signal_emit_by_name(field.gobj(), "cut-clipboard");
  settle();
  EXPECT_EQ(clipboard->wait_for_text(), "before");
  EXPECT_EQ(primary->wait_for_text().raw().find("secret"), std::string::npos);
  EXPECT_EQ(entryText("diary-password"), "secret diary words") << "cutting removed nothing";
}

TEST_F(DiaryScreenTest, AWrongPasswordFailsAndEmptiesTheInput) {
  storeDiary("Montag", "Heute war ein guter Tag.");
  DiaryScreen& screen = open(controller->diaryRevision(), "diary");
  ASSERT_EQ(screen.view(), DiaryScreen::View::Lock);
  EXPECT_FALSE(screen.state().creating());
  EXPECT_FALSE(isShown("diary-password-repeat"));
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));

  unlockWith(screen, "not the password at all");
  EXPECT_EQ(screen.view(), DiaryScreen::View::Lock);
  EXPECT_TRUE(screen.state().failed);
  EXPECT_TRUE(isShown("diary-error"));
  EXPECT_EQ(entryText("diary-password"), "");
  EXPECT_FALSE(controller->diaryUnlocks().active());

  unlockWith(screen, kPassword);
  ASSERT_EQ(screen.view(), DiaryScreen::View::Unlocked);
  EXPECT_EQ(screen.editor()->state().title, "Montag");
  EXPECT_NE(screen.editor()->body().find("Heute war ein guter Tag."), std::string::npos);
}

TEST_F(DiaryScreenTest, TheCacheOpensTheDiaryForFiveMinutesUntilTheAppIsHidden) {
  storeDiary("Dienstag", "Regen.");
  {
    DiaryScreen& screen = open(controller->diaryRevision(), "diary");
    unlockWith(screen, kPassword);
    ASSERT_EQ(screen.view(), DiaryScreen::View::Unlocked);
    close();
  }
  clock.advance(std::chrono::seconds(299));
  {
    DiaryScreen& screen = open(controller->diaryRevision(), "diary");
    idle(screen);
    EXPECT_EQ(screen.view(), DiaryScreen::View::Unlocked) << "within 300 s no password";
    close();
  }
  clock.advance(std::chrono::seconds(1));
  {
    DiaryScreen& screen = open(controller->diaryRevision(), "diary");
    idle(screen);
    EXPECT_EQ(screen.view(), DiaryScreen::View::Lock) << "after 300 s the password again";
    unlockWith(screen, kPassword);
    ASSERT_EQ(screen.view(), DiaryScreen::View::Unlocked);
    close();
  }
  setLifecycle(LifecycleState::Hidden);
  setLifecycle(LifecycleState::Resumed);
  {
    DiaryScreen& screen = open(controller->diaryRevision(), "diary");
    idle(screen);
    EXPECT_EQ(screen.view(), DiaryScreen::View::Lock) << "after hiding the password again";
    unlockWith(screen, kPassword);
    // Hidden while open: the diary locks at once and asks again on return.
    setLifecycle(LifecycleState::Hidden);
    idle(screen);
    setLifecycle(LifecycleState::Resumed);
    EXPECT_EQ(screen.view(), DiaryScreen::View::Lock);
    EXPECT_FALSE(controller->diaryUnlocks().active());
  }
}

TEST_F(DiaryScreenTest, AnUnlockThatEndsWhileHiddenIsWipedAndLocked) {
  storeDiary("Mittwoch", "Sonne.");
  DiaryScreen& screen = open(controller->diaryRevision(), "diary");
  testing::typeText(shown<Gtk::Entry>("diary-password"), kPassword);
  testing::click(*app, "diary-unlock");
  ASSERT_TRUE(screen.state().busy);
  EXPECT_FALSE(shown<Gtk::Entry>("diary-password").get_sensitive());
  setLifecycle(LifecycleState::Hidden);
  EXPECT_EQ(entryText("diary-password"), "");
  idle(screen);
  EXPECT_FALSE(screen.state().openDiary.has_value());
  EXPECT_FALSE(controller->diaryUnlocks().active());
  setLifecycle(LifecycleState::Resumed);
  EXPECT_EQ(screen.view(), DiaryScreen::View::Lock);
}

TEST_F(DiaryScreenTest, TheDiaryLocksAfterFiveMinutesAndKeepsTheUnsavedDraft) {
  const RevisionPtr stored = storeDiary("Donnerstag", "Erster Satz.");
  DiaryScreen& screen = open(stored, "diary");
  unlockWith(screen, kPassword);
  ASSERT_EQ(screen.view(), DiaryScreen::View::Unlocked);
  testing::click(*app, "edit-diary-details");
  typeBody(" Zweiter Satz.");
  ASSERT_TRUE(screen.editor()->state().dirty);

  clock.advance(std::chrono::seconds(300));
  idle(screen);
  ASSERT_EQ(screen.view(), DiaryScreen::View::Lock);
  EXPECT_TRUE(screen.state().dirty);
  EXPECT_EQ(controller->diaryRevision()->id(), stored->id()) << "nothing stored by the lock";
  EXPECT_FALSE(*screen.state().envelope == *stored->data().get("protectedDiary"))
      << "the draft is sealed into the screen's envelope";

  unlockWith(screen, kPassword);
  ASSERT_EQ(screen.view(), DiaryScreen::View::Unlocked);
  ASSERT_TRUE(pumpUntil([&] { return screen.editor()->state().dirty; }));
  EXPECT_NE(screen.editor()->body().find("Erster Satz. Zweiter Satz."), std::string::npos);

  // Locked by hand, leaving asks about the draft.
  testing::click(*app, "lock-diary");
  idle(screen);
  ASSERT_EQ(screen.view(), DiaryScreen::View::Lock);
  testing::click(*app, "back");
  answer("discard-draft-dialog", "discard-draft-cancel");
  EXPECT_EQ(app->stack().top(), &screen);
  testing::click(*app, "back");
  answer("discard-draft-dialog", "discard-draft-confirm");
  EXPECT_TRUE(pumpUntil([&] { return app->stack().depth() == 1u; }));
}

TEST_F(DiaryScreenTest, TheCoverHidesTheDiaryWhileTheAppIsInactive) {
  storeDiary("Freitag", "Wind.");
  DiaryScreen& screen = open(controller->diaryRevision(), "diary");
  unlockWith(screen, kPassword);
  auto& cover = dynamic_cast<Gtk::Revealer&>(*findByName(*app, "diary-cover"));
  EXPECT_FALSE(cover.get_visible());

  setLifecycle(LifecycleState::Inactive);
  EXPECT_TRUE(screen.state().covered);
  EXPECT_TRUE(cover.get_visible());
  EXPECT_TRUE(cover.get_reveal_child());
  EXPECT_EQ(cover.get_transition_duration(), 200u);
  EXPECT_TRUE(pumpUntil([&] { return cover.get_child_revealed(); }));
  EXPECT_TRUE(isShown("diary-locked"));
  EXPECT_FALSE(isShown("diary-keep-editing"));
  EXPECT_EQ(screen.view(), DiaryScreen::View::Unlocked) << "covered, not locked";

  setLifecycle(LifecycleState::Resumed);
  EXPECT_FALSE(screen.state().covered);
  EXPECT_FALSE(cover.get_visible());
}

TEST_F(DiaryScreenTest, SwitchingProtectionOffAndOnAsksAndStoresOnlyOnSave) {
  const RevisionPtr stored = storeDiary("Samstag", "Markt und Kaffee.");
  const std::string firstSalt = storedEnvelope().get("salt")->asString();
  DiaryScreen& screen = open(stored, "diary");
  unlockWith(screen, kPassword);

  // Cancelled: nothing changes and the switch shows the protection again.
  flipProtection(false);
  answer("remove-protection-dialog", "remove-protection-cancel");
  EXPECT_EQ(screen.view(), DiaryScreen::View::Unlocked);
  EXPECT_TRUE(
      dynamic_cast<Gtk::Switch*>(findByName(*app, "diary-password-protection"))->get_active());

  flipProtection(false);
  ASSERT_TRUE(testing::findWindow("remove-protection-dialog"));
  EXPECT_EQ(shown<Gtk::Label>("screen-title").get_text(), kGerman.tr("Diary"));
  answer("remove-protection-dialog", "remove-protection-confirm");
  ASSERT_EQ(screen.view(), DiaryScreen::View::Plain);
  EXPECT_EQ(screen.editor()->state().section, "journal");
  EXPECT_NE(screen.editor()->body().find("Markt und Kaffee."), std::string::npos);
  ASSERT_TRUE(pumpUntil([&] { return screen.editor()->state().dirty; }));
  EXPECT_FALSE(controller->diaryUnlocks().active());
  EXPECT_NE(controller->diaryRevision()->data().get("protectedDiary"), nullptr)
      << "still encrypted until saved";
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));

  ASSERT_TRUE(saveInEditor(screen));
  const RevisionPtr plain = controller->diaryRevision();
  EXPECT_EQ(plain->key(), stored->key());
  EXPECT_EQ(plain->data().get("section")->asString(), "journal");
  EXPECT_EQ(plain->data().get("protectedDiary"), nullptr);
  EXPECT_EQ(plain->data().get("title")->asString(), "Samstag");

  // On again: the lock view sets a new password, and the way back keeps the draft.
  flipProtection(true);
  answer("enable-protection-dialog", "enable-protection-confirm");
  ASSERT_EQ(screen.view(), DiaryScreen::View::Lock);
  EXPECT_TRUE(isShown("diary-password-repeat"));
  EXPECT_TRUE(isShown("diary-continue-plain"));
  EXPECT_TRUE(testing::everyControlNamed(*window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*window));
  testing::click(*app, "diary-continue-plain");
  ASSERT_EQ(screen.view(), DiaryScreen::View::Plain);
  ASSERT_TRUE(pumpUntil([&] { return screen.editor()->state().dirty; }));
  EXPECT_EQ(screen.editor()->state().title, "Samstag");

  flipProtection(true);
  answer("enable-protection-dialog", "enable-protection-confirm");
  unlockWith(screen, "a brand new password");
  ASSERT_EQ(screen.view(), DiaryScreen::View::Unlocked);
  ASSERT_TRUE(pumpUntil([&] { return screen.editor()->state().dirty; }));
  EXPECT_EQ(controller->diaryRevision()->id(), plain->id()) << "nothing stored before saving";
  ASSERT_TRUE(saveInEditor(screen));
  const Value& envelope = storedEnvelope();
  ASSERT_TRUE(envelope.isMap());
  EXPECT_EQ(controller->diaryRevision()->key(), stored->key());
  EXPECT_EQ(envelope.get("entryId")->asString(), stored->data().get("id")->asString());
  EXPECT_NE(envelope.get("salt")->asString(), firstSalt) << "a new password, a new salt";
}

TEST_F(DiaryScreenTest, SavingTwiceKeepsEntryAndSaltWithANewNonce) {
  const RevisionPtr stored = storeDiary("Sonntag", "Ausschlafen.");
  const Value first = storedEnvelope();
  DiaryScreen& screen = open(stored, "diary");
  unlockWith(screen, kPassword);
  testing::click(*app, "edit-diary-details");
  typeBody(" Dann Kuchen.");
  ASSERT_TRUE(saveInEditor(screen));
  const Value second = storedEnvelope();
  testing::click(*app, "edit-diary-details");
  typeBody(" Und ein Spaziergang.");
  ASSERT_TRUE(saveInEditor(screen));
  const Value third = storedEnvelope();

  EXPECT_EQ(controller->diaryRevision()->key(), stored->key());
  std::vector<std::string> nonces;
  for (const Value* envelope : {&first, &second, &third}) {
    ASSERT_TRUE(envelope->isMap());
    EXPECT_EQ(envelope->get("salt")->asString(), first.get("salt")->asString());
    EXPECT_EQ(envelope->get("entryId")->asString(), first.get("entryId")->asString());
    nonces.push_back(envelope->get("nonce")->asString());
  }
  EXPECT_NE(nonces[0], nonces[1]);
  EXPECT_NE(nonces[1], nonces[2]);
  EXPECT_NE(nonces[0], nonces[2]);
  EXPECT_EQ(screen.state().editingRevision->id(), controller->diaryRevision()->id());
}

// --- what leaves the screen ----------------------------------------------------------------

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs the independent reading of the envelope; its standard output, or none on failure.
std::optional<std::string> openIndependently(const std::filesystem::path& passwordFile,
                                             const std::filesystem::path& envelopeFile) {
  const std::string password = passwordFile.string();
  const std::string envelope = envelopeFile.string();
  const char* argv[] = {
      "python3", PELMORA_DIARY_INTEROP_SCRIPT, "open", password.c_str(), envelope.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool spawned =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                   nullptr, &out, nullptr, &status, &error);
  if (error) g_error_free(error);
  std::optional<std::string> result;
  if (spawned && g_spawn_check_wait_status(status, nullptr)) result = std::string(out);
  g_free(out);
  return result;
}

TEST_F(DiaryScreenTest, AWrittenDiaryLeavesOnlyItsEnvelopeAndOpensElsewhere) {
  const std::filesystem::path shared = temp / "shared";
  std::filesystem::create_directories(shared);
  ASSERT_TRUE(blockOn(controller->connect(folders->directory(shared))))
      << controller->error().value_or("");

  const std::string title = "Geheimer Titel Quokka";
  const std::string body = "Geheimer Inhalt Wombat";
  const Bytes picture = testing::noisyPicture("png", 24, 24);
  const std::string pictureText = base64Encode(picture);
  const std::string hash = sha256Hex(picture);

  DiaryScreen& screen = open(nullptr, "diary");
  unlockWith(screen, kPassword);
  testing::typeText(shown<Gtk::Entry>("entry-title"), title);
  typeBody(body);
  screen.editor()->addAttachment(
      Value(ValueMap{{"hash", hash},
                     {"name", "garden.png"},
                     {"mime", "image/png"},
                     {"size", static_cast<std::int64_t>(picture.size())}}),
      pictureText);
  settle();
  ASSERT_TRUE(saveInEditor(screen));
  ASSERT_TRUE(blockOn(controller->sync(false))) << controller->syncError().value_or("");

  // Nothing readable anywhere: not the title, the body, the picture's bytes or its base64 text.
  const std::string rawPicture(picture.begin(), picture.end());
  std::vector<std::filesystem::path> files;
  for (const auto& root : {temp / "pelmora", shared}) {
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
      if (item.is_regular_file()) files.push_back(item.path());
    }
  }
  bool sawWorkspace = false;
  bool sawPacket = false;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const std::string bytes = readAll(file);
    sawWorkspace = sawWorkspace || file.filename() == "workspace.json";
    sawPacket = sawPacket || file.filename().string().starts_with("pm-data-");
    for (const std::string& secret : {title, body, pictureText, rawPicture, hash}) {
      EXPECT_EQ(bytes.find(secret), std::string::npos);
    }
  }
  EXPECT_TRUE(sawWorkspace);
  EXPECT_TRUE(sawPacket);

  // The stored envelope opens with another implementation and holds all three.
  const std::filesystem::path passwordFile = temp / "password";
  const std::filesystem::path envelopeFile = temp / "envelope.json";
  std::ofstream(passwordFile, std::ios::binary) << kPassword;
  std::ofstream(envelopeFile, std::ios::binary) << canonical(storedEnvelope());
  const std::optional<std::string> plaintext = openIndependently(passwordFile, envelopeFile);
  ASSERT_TRUE(plaintext.has_value()) << "python3-cryptography could not open the stored diary";
  const Value opened = parseJson(*plaintext);
  EXPECT_EQ(opened.get("data")->get("title")->asString(), title);
  EXPECT_NE(opened.get("data")->get("body")->asString().find(body), std::string::npos);
  EXPECT_EQ(opened.get("blobs")->get(hash)->asString(), pictureText);
}

// Not a check: draws every view in light and dark, German and Japanese, 1280 and 480 wide, for
// looking at. Run with --gtest_also_run_disabled_tests; the pictures go to the folder named by
// PELMORA_SHOTS_DIR (the temporary folder when unset).
TEST_F(DiaryScreenTest, DISABLED_DrawsTheViews) {
  const char* folder = std::getenv("PELMORA_SHOTS_DIR");
  const std::filesystem::path shots = folder ? folder : std::filesystem::temp_directory_path();
  auto snap = [&](const std::string& name) {
    settle();
    testing::pumpFor(200);
    settle();
    auto shot =
        Gdk::Pixbuf::create(window->get_window(), 0, 0, window->get_width(), window->get_height());
    shot->save((shots / (name + ".png")).string(), "png");
  };
  for (const char* language : {"de", "ja"}) {
    for (const char* theme : {"light", "dark"}) {
      const std::string profile = std::string(language) + "_" + theme;
      // A notebook of its own, so that each profile starts without a diary.
      window.reset();
      app.reset();
      controller = std::make_unique<NotesController>(
          FileLocalStore(temp / profile, Fs::posix(), clock), folders, clock,
          [this](std::function<void(LifecycleState)> observer) {
            return lifecycle.add(std::move(observer));
          });
      ASSERT_TRUE(blockOn(controller->initialize()));
      ASSERT_TRUE(blockOn(controller->setVisibleSections({"note", "journal"})));
      ASSERT_TRUE(blockOn(controller->setConfig("theme", theme)));
      ASSERT_TRUE(blockOn(controller->setConfig("language", language)));
      for (const int width : {1280, 480}) {
        const std::string suffix = profile + "_" + std::to_string(width);
        show(width, 800);
        open(nullptr, "journal");
        snap("diary_setup_" + suffix);
        testing::click(*app, "setup-diary-protected");
        testing::typeText(shown<Gtk::Entry>("diary-password"), "short");
        snap("diary_new_password_" + suffix);
        shown<Gtk::Button>("diary-unlock").clicked();
        snap("diary_new_password_failed_" + suffix);
        close();
      }
      show(1280, 800);
      if (!controller->diaryRevision()) storeDiary("Sommer am See", "Ein ruhiger Tag am See.");
      controller->diaryUnlocks().clear();
      for (const int width : {1280, 480}) {
        const std::string suffix = profile + "_" + std::to_string(width);
        show(width, 800);
        DiaryScreen& screen = open(controller->diaryRevision(), "diary");
        snap("diary_lock_" + suffix);
        unlockWith(screen, "wrong password here");
        snap("diary_lock_failed_" + suffix);
        unlockWith(screen, kPassword);
        snap("diary_unlocked_" + suffix);
        setLifecycle(LifecycleState::Inactive);
        snap("diary_cover_" + suffix);
        setLifecycle(LifecycleState::Resumed);
        flipProtection(false);
        answer("remove-protection-dialog", "remove-protection-confirm");
        snap("diary_plain_" + suffix);
        flipProtection(true);
        answer("enable-protection-dialog", "enable-protection-confirm");
        snap("diary_protect_again_" + suffix);
        close();
        controller->diaryUnlocks().clear();
      }
    }
  }
}

}  // namespace
}  // namespace pelmora
