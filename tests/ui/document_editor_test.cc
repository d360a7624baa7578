// SPDX-License-Identifier: GPL-3.0-or-later
// The rich document editor as a real widget: typing around pictures, removing and undoing them,
// and copying and pasting through the host's real clipboard channel on the X clipboard, with
// xclip playing the other programs.
#include "app/screens/document/document_editor.h"

#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/screens/pelmora_app.h"
#include "app/services/clipboard_exchange.h"
#include "app/services/local_store.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/page.h"
#include "app/widgets/kit/window_context.h"
#include "host/clipboard_channel.h"
#include "tests/services/temp_folder.h"
#include "tests/services/test_pictures.h"
#include "tests/support/fake_clock.h"
#include "tests/support/gui_test_support.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/glib_handles.h"
#include "toolkit/gtk_text_clipboard.h"
#include "toolkit/method_channel.h"

namespace pelmora {
namespace {

using testing::pumpUntil;
using testing::settle;

Value text(std::string t) {
  return ValueMap{{"type", "text"}, {"text", std::move(t)}};
}
Value image(const std::string& hash) {
  return ValueMap{{"type", "image"}, {"hash", hash}};
}

// Runs xclip to completion with the main loop running, since this process may own the clipboard.
std::string xclip(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"xclip", "-selection", "clipboard"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  ObjectPtr<GSubprocess> process(
      g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr));
  if (!process) return {};
  struct Outcome {
    bool done = false;
    GBytes* out = nullptr;
  } outcome;
  g_subprocess_communicate_async(
      process.get(), nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Outcome*>(data);
        g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &o->out, nullptr, nullptr);
        o->done = true;
      },
      &outcome);
  while (!outcome.done) g_main_context_iteration(nullptr, TRUE);
  const BytesPtr owned(outcome.out);
  gsize size = 0;
  const auto* data =
      outcome.out ? static_cast<const char*>(g_bytes_get_data(outcome.out, &size)) : "";
  return std::string(data, size);
}

// Another program that owns the clipboard with one target while it lives.
class ForeignOwner {
 public:
  ForeignOwner(const std::filesystem::path& file, const std::string& target) {
    const char* argv[] = {"xclip",        "-quiet", "-selection", "clipboard", "-t",
                          target.c_str(), "-i",     file.c_str(), nullptr};
    _process.reset(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDERR_SILENCE, nullptr));
    for (int i = 0; _process && i < 250; ++i) {
      if (xclip({"-t", "TARGETS", "-o"}).find(target + "\n") != std::string::npos) return;
      g_usleep(20'000);
    }
    ADD_FAILURE() << "xclip never offered " << target;
  }
  ~ForeignOwner() {
    if (!_process) return;
    g_subprocess_force_exit(_process.get());
    g_subprocess_wait(_process.get(), nullptr, nullptr);
  }
  ForeignOwner(const ForeignOwner&) = delete;
  ForeignOwner& operator=(const ForeignOwner&) = delete;

 private:
  ObjectPtr<GSubprocess> _process;
};

// A window root that records the transient messages its controls show.
class RecordingRoot : public Gtk::Box, public WindowContext {
 public:
  const WindowLanguage& language() const override { return _language; }
  const PelmoraTheme& theme() const override { return _theme; }
  const std::string& styleClass() const override { return _class; }
  void showMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;

 private:
  WindowLanguage _language{"en"};
  PelmoraTheme _theme;
  std::string _class = "document-test";
};

// Answers the file dialog with a prepared path.
class PickedFile final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> answer;
  Task<std::optional<std::filesystem::path>> chooseDirectory(std::string) override {
    co_return std::nullopt;
  }
  Task<std::optional<std::vector<std::filesystem::path>>> openFiles(std::string,
                                                                    std::vector<FileTypeFilter>,
                                                                    bool) override {
    std::optional<std::vector<std::filesystem::path>> files;
    if (answer) files = std::vector<std::filesystem::path>{*answer};
    co_return files;
  }
  Task<std::optional<std::filesystem::path>> saveBytes(std::string, std::string, Bytes,
                                                       std::vector<FileTypeFilter>) override {
    co_return std::nullopt;
  }
};

class DocumentEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [host, app] = BinaryMessenger::createPair();
    _hostEnd = std::move(host);
    _appEnd = std::move(app);
    _host = std::make_unique<ClipboardChannel>(*_hostEnd);
    _channel = std::make_unique<MethodChannel>(*_appEnd, kImageClipboardChannel);
    _images = std::make_unique<ImageClipboard>(*_channel);
    _documents = std::make_unique<DocumentClipboard>(
        *_channel, [this](const std::string& t) { _plain.setText(t); });
    char pattern[] = "/tmp/document-editor-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    emptyClipboard();
  }
  void TearDown() override {
    for (auto& window : _windows) window->remove();
    _editors.clear();
    _roots.clear();
    _windows.clear();
    settle();
    std::filesystem::remove_all(dir);
  }

  static void emptyClipboard() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "x", 1);
    gtk_clipboard_clear(clipboard);
    settle();
  }

  std::filesystem::path file(const std::string& name, const Bytes& content) {
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
    return path;
  }

  struct Shown {
    DocumentEditor* editor = nullptr;
    RecordingRoot* root = nullptr;
    Gtk::Window* window = nullptr;
    std::vector<ValueList> changes;
    std::vector<std::string> attached;  // hashes
    std::vector<bool> busy;
  };

  // An editor in a window of its own, with the real clipboards.
  Shown& show(ValueList blocks, ValueMap blobs, bool inlineImages = true, bool host = true) {
    auto shown = std::make_unique<Shown>();
    Shown* s = shown.get();
    DocumentEditorOptions options;
    options.blocks = std::move(blocks);
    options.blobs = std::move(blobs);
    options.inlineImages = inlineImages;
    options.imageClipboard = host ? _images.get() : nullptr;
    options.documentClipboard = host ? _documents.get() : nullptr;
    options.files = &picked;
    options.onChanged = [s](ValueList b) { s->changes.push_back(std::move(b)); };
    options.onAttachment = [s](ValueMap reference, std::string base64) {
      EXPECT_EQ(attachmentHashOf(base64), reference.at("hash").asString());
      s->attached.push_back(reference.at("hash").asString());
    };
    options.onBusy = [s](bool busy) { s->busy.push_back(busy); };
    auto window = std::make_unique<Gtk::Window>();
    auto root = std::make_unique<RecordingRoot>();
    auto editor = std::make_unique<DocumentEditor>(WindowLanguage("en"), std::move(options));
    root->pack_start(*editor, true, true);
    window->add(*root);
    window->set_default_size(640, 480);
    window->show_all();
    s->editor = editor.get();
    s->root = root.get();
    s->window = window.get();
    _editors.push_back(std::move(editor));
    _roots.push_back(std::move(root));
    _windows.push_back(std::move(window));
    _shown.push_back(std::move(shown));
    settle();
    return *s;
  }

  static void _plainClipboard(const std::string& t) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), t.c_str(), -1);
    settle();
  }

  static std::string attachmentHashOf(const std::string& base64) {
    return sha256Hex(base64Decode(base64));
  }

  // Waits until the editor's operation has ended.
  static bool idle(DocumentEditor& editor) {
    return pumpUntil([&] { return !editor.busy(); });
  }

  static void placeCursor(DocumentEditor& editor, int offset) {
    auto buffer = editor.field().get_buffer();
    buffer->place_cursor(buffer->get_iter_at_offset(offset));
  }

  // Types as the keyboard does: one user action at the cursor.
  static void type(DocumentEditor& editor, const std::string& typed) {
    editor.field().grab_focus();
    editor.field().get_buffer()->insert_interactive_at_cursor(typed);
    settle();
  }

  PickedFile picked;
  std::filesystem::path dir;
  const Bytes png = testing::encodedPicture("png", 64, 48, 0x2060c0);
  const Bytes gif = testing::tinyGif();
  const std::string pngHash = sha256Hex(png);
  const std::string gifHash = sha256Hex(gif);
  ValueMap blobs() const { return {{pngHash, base64Encode(png)}, {gifHash, base64Encode(gif)}}; }

  std::unique_ptr<ImageClipboard> _images;
  std::unique_ptr<DocumentClipboard> _documents;

 private:
  std::unique_ptr<BinaryMessenger> _hostEnd;
  std::unique_ptr<BinaryMessenger> _appEnd;
  std::unique_ptr<ClipboardChannel> _host;
  std::unique_ptr<MethodChannel> _channel;
  GtkTextClipboard _plain;
  std::vector<std::unique_ptr<Shown>> _shown;
  std::vector<std::unique_ptr<DocumentEditor>> _editors;
  std::vector<std::unique_ptr<RecordingRoot>> _roots;
  std::vector<std::unique_ptr<Gtk::Window>> _windows;
};

TEST_F(DocumentEditorTest, TypingBetweenTwoPicturesKeepsBothAndAddsOneTextBlock) {
  Shown& s = show({image(pngHash), image(gifHash)}, blobs());
  ASSERT_EQ(s.editor->tiles().size(), 2u);
  placeCursor(*s.editor, 1);
  type(*s.editor, "ab");
  ASSERT_FALSE(s.changes.empty());
  EXPECT_EQ(s.changes.back(), (ValueList{image(pngHash), text("ab"), image(gifHash)}));
  EXPECT_EQ(s.changes.size(), 1u) << "one report per edit";
  EXPECT_EQ(s.editor->tiles().size(), 2u);
}

TEST_F(DocumentEditorTest, RemovedPicturesComeBackWithUndo) {
  Shown& s = show({text("a"), image(pngHash), text("b")}, blobs());
  ASSERT_EQ(s.editor->tiles().size(), 1u);
  s.editor->tiles()[0]->removeButton().clicked();
  settle();
  EXPECT_EQ(s.changes.back(), (ValueList{text("ab")}));
  EXPECT_TRUE(s.editor->tiles().empty());
  EXPECT_TRUE(s.editor->field().is_focus()) << "the field takes the focus back";

  EXPECT_TRUE(testing::pressKey(s.editor->field(), GDK_KEY_z, GDK_CONTROL_MASK));
  settle();
  EXPECT_EQ(s.changes.back(), (ValueList{text("a"), image(pngHash), text("b")}));
  ASSERT_EQ(s.editor->tiles().size(), 1u);

  // Deleting the picture's character with the keyboard removes it just the same.
  placeCursor(*s.editor, 2);
  EXPECT_TRUE(testing::pressKey(s.editor->field(), GDK_KEY_BackSpace));
  settle();
  EXPECT_EQ(s.changes.back(), (ValueList{text("ab")}));
  EXPECT_TRUE(testing::pressKey(s.editor->field(), GDK_KEY_z, GDK_CONTROL_MASK));
  settle();
  EXPECT_EQ(s.changes.back(), (ValueList{text("a"), image(pngHash), text("b")}));
  EXPECT_TRUE(testing::pressKey(s.editor->field(), GDK_KEY_z,
                                GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
  settle();
  EXPECT_EQ(s.changes.back(), (ValueList{text("ab")}));
}

TEST_F(DocumentEditorTest, PlainTextPastesIntoTheBlockWithoutAMessage) {
  Shown& s = show({text("Hello world")}, {});
  _plainClipboard("there ");
  placeCursor(*s.editor, 6);
  g_signal_emit_by_name(s.editor->field().gobj(), "paste-clipboard");
  ASSERT_TRUE(pumpUntil([&] { return !s.changes.empty(); }));
  EXPECT_EQ(s.changes.back(), (ValueList{text("Hello there world")}));
  EXPECT_TRUE(idle(*s.editor));
  EXPECT_TRUE(s.root->messages.empty());
  EXPECT_EQ(s.busy, (std::vector<bool>{true, false}));
}

// A window without a host has no picture or document clipboard: the field cuts, copies and
// pastes its text through the ordinary clipboard.
TEST_F(DocumentEditorTest, WithoutTheHostsClipboardsTextIsCopiedAndPastedPlainly) {
  Shown& s = show({text("Hello world")}, {}, true, false);
  auto buffer = s.editor->field().get_buffer();
  buffer->select_range(buffer->get_iter_at_offset(0), buffer->get_iter_at_offset(6));
  g_signal_emit_by_name(s.editor->field().gobj(), "cut-clipboard");
  settle();
  ASSERT_FALSE(s.changes.empty()) << "the cut removed the text";
  EXPECT_EQ(s.changes.back(), (ValueList{text("world")}));
  placeCursor(*s.editor, 5);
  g_signal_emit_by_name(s.editor->field().gobj(), "paste-clipboard");
  ASSERT_TRUE(pumpUntil([&] { return s.changes.back() == ValueList{text("worldHello ")}; }));
  EXPECT_TRUE(s.busy.empty()) << "nothing waits for a clipboard it does not have";
  EXPECT_TRUE(s.root->messages.empty());
}

TEST_F(DocumentEditorTest, PrivateUseCharactersOfTheTextStayText) {
  Shown& s = show({text("\xEE\x80\x80 x"), image(pngHash)}, blobs());
  EXPECT_EQ(s.editor->tiles().size(), 1u);
  placeCursor(*s.editor, 3);
  type(*s.editor, "y");
  EXPECT_EQ(s.changes.back(), (ValueList{text("\xEE\x80\x80 xy"), image(pngHash)}));
  // A picture's own character typed as text does not become a second picture.
  const char16_t token = s.editor->input().text().back();
  placeCursor(*s.editor, 0);
  type(*s.editor, toUtf8(std::u16string(1, token)));
  EXPECT_EQ(s.changes.back(), (ValueList{text("\xEF\xBF\xBD\xEE\x80\x80 xy"), image(pngHash)}));
  EXPECT_EQ(s.editor->tiles().size(), 1u);
}

// A picture's character inserted without a user action (as an input method or another part of
// the program does) is replaced once the insertion is over, never inside the buffer's signals:
// the spelling checker still holds the insertion's position there.
TEST_F(DocumentEditorTest, APictureCharacterInsertedDirectlyIsReplacedAfterTheInsertion) {
  Shown& s = show({text("Helo wrld "), image(pngHash), text(" more")}, blobs());
  const char16_t token = s.editor->input().text()[10];
  testing::LoggedFaults faults;
  auto buffer = s.editor->field().get_buffer();
  buffer->place_cursor(buffer->get_iter_at_offset(5));
  buffer->insert_at_cursor(toUtf8(std::u16string(1, token)) + "x");
  settle();
  EXPECT_EQ(s.changes.back(),
            (ValueList{text("Helo \xEF\xBF\xBDxwrld "), image(pngHash), text(" more")}));
  EXPECT_EQ(s.editor->tiles().size(), 1u);
  EXPECT_EQ(buffer->get_text().raw().substr(5, 4), "\xEF\xBF\xBDx");
  EXPECT_TRUE(faults.messages().empty()) << faults.messages().front();
}

TEST_F(DocumentEditorTest, CopyNeedsASelectionAndCutKeepsTextWhosePictureIsMissing) {
  Shown& s = show({text("a"), image(std::string(64, '0')), text("b")}, blobs());
  s.editor->field().grab_focus();
  g_signal_emit_by_name(s.editor->field().gobj(), "copy-clipboard");
  settle();
  EXPECT_TRUE(s.busy.empty()) << "a collapsed selection copies nothing";
  EXPECT_TRUE(s.root->messages.empty());

  auto buffer = s.editor->field().get_buffer();
  buffer->select_range(buffer->begin(), buffer->end());
  g_signal_emit_by_name(s.editor->field().gobj(), "cut-clipboard");
  ASSERT_TRUE(pumpUntil([&] { return !s.root->messages.empty(); }));
  EXPECT_EQ(s.root->messages.back(), "Could not copy.");
  EXPECT_EQ(s.editor->input().text().size(), 3u) << "the text stays";
  EXPECT_TRUE(s.changes.empty());
}

TEST_F(DocumentEditorTest, ADocumentCopiedInOneEditorPastesWithItsPicturesInAnother) {
  Shown& from = show({text("Hi "), image(pngHash), text(" and "), image(gifHash)}, blobs());
  testing::click(*from.window, "document-copy-content");
  ASSERT_TRUE(idle(*from.editor));
  EXPECT_EQ(from.root->messages, (std::vector<std::string>{"Content copied."}));
  EXPECT_NE(xclip({"-t", "TARGETS", "-o"}).find("text/html"), std::string::npos);

  Shown& into = show({text("Before: ")}, {});
  placeCursor(*into.editor, 8);
  into.editor->field().grab_focus();
  g_signal_emit_by_name(into.editor->field().gobj(), "paste-clipboard");
  ASSERT_TRUE(pumpUntil([&] { return !into.changes.empty(); }));
  EXPECT_TRUE(idle(*into.editor));
  EXPECT_EQ(into.attached, (std::vector<std::string>{pngHash, gifHash}));
  EXPECT_EQ(into.changes.back(),
            (ValueList{text("Before: Hi "), image(pngHash), text(" and "), image(gifHash)}));
  ASSERT_EQ(into.editor->tiles().size(), 2u);
  // The pictures it took in are drawn from their own content before the screen hands it back.
  ASSERT_TRUE(pumpUntil([&] { return into.editor->images().decodes() == 2; }));
  EXPECT_TRUE(into.root->messages.empty());
}

TEST_F(DocumentEditorTest, PastesAPictureAnotherProgramCopied) {
  ForeignOwner owner(file("picture.png", png), "image/png");
  Shown& s = show({text("x")}, {});
  auto* fromClipboard = testing::findByName(s.editor->pasteMenu(), "document-paste-from-clipboard");
  ASSERT_NE(fromClipboard, nullptr);
  dynamic_cast<Gtk::MenuItem&>(*fromClipboard).activate();
  ASSERT_TRUE(pumpUntil([&] { return !s.changes.empty(); }));
  EXPECT_TRUE(idle(*s.editor));
  EXPECT_EQ(s.attached, (std::vector<std::string>{pngHash}));
  EXPECT_EQ(s.changes.back(), (ValueList{text("x"), image(pngHash)}));
  EXPECT_TRUE(s.root->messages.empty());
}

TEST_F(DocumentEditorTest, EveryFailureOfAPasteEndsInItsMessage) {
  Shown& s = show({text("x")}, {});
  {
    // Nothing on the clipboard, asked for a picture.
    detach(s.editor->paste(false));
    ASSERT_TRUE(idle(*s.editor));
    EXPECT_EQ(s.root->messages.back(), "No supported image in the clipboard.");
  }
  {
    ForeignOwner owner(file("wide.png", testing::bilevelPng(8193, 1)), "image/png");
    detach(s.editor->paste(false));
    ASSERT_TRUE(idle(*s.editor));
    EXPECT_EQ(s.root->messages.back(), "Could not add attachment. Maximum 8 MB per file.");
  }
  {
    ForeignOwner owner(file("picture.png", png), "image/png");
    detach(s.editor->paste(false));
    type(*s.editor, "typed meanwhile");
    ASSERT_TRUE(idle(*s.editor));
    EXPECT_EQ(s.root->messages.back(), "Text changed. Please paste the image again.");
  }
  {
    picked.answer = file("notes.txt", Bytes{'h', 'i'});
    detach(s.editor->insertFromFile());
    ASSERT_TRUE(idle(*s.editor));
    EXPECT_EQ(s.root->messages.back(), "Could not add attachment. Maximum 8 MB per file.");
  }
  EXPECT_TRUE(s.attached.empty());
  EXPECT_EQ(s.editor->input().blocks(), (ValueList{text("xtyped meanwhile")}));

  picked.answer = file("photo.gif", gif);
  detach(s.editor->insertFromFile());
  ASSERT_TRUE(idle(*s.editor));
  EXPECT_EQ(s.attached, (std::vector<std::string>{gifHash}));
  EXPECT_EQ(s.editor->input().blocks(), (ValueList{text("xtyped meanwhile"), image(gifHash)}));
}

TEST_F(DocumentEditorTest, CopiesOnePictureAsPng) {
  Shown& s = show({image(gifHash)}, blobs());
  ASSERT_EQ(s.editor->tiles().size(), 1u);
  s.editor->tiles()[0]->copyButton().clicked();
  ASSERT_TRUE(idle(*s.editor));
  EXPECT_EQ(s.root->messages.back(), "Image copied.");
  EXPECT_NE(xclip({"-t", "TARGETS", "-o"}).find("image/png"), std::string::npos);

  // Content that does not match its hash is refused.
  s.editor->setBlobs({{gifHash, base64Encode(png)}});
  detach(s.editor->copyImage(gifHash));
  ASSERT_TRUE(idle(*s.editor));
  EXPECT_EQ(s.root->messages.back(), "Could not access the clipboard.");
}

TEST_F(DocumentEditorTest, WithoutTheSwitchPastingIsPlainTextAndPicturesStay) {
  Shown& s = show({text("a"), image(pngHash)}, blobs(), false);
  EXPECT_EQ(testing::findShown(*s.window, "document-paste-image"), nullptr);
  ASSERT_EQ(s.editor->tiles().size(), 1u);
  _plainClipboard("pasted ");
  placeCursor(*s.editor, 0);
  s.editor->field().grab_focus();
  g_signal_emit_by_name(s.editor->field().gobj(), "paste-clipboard");
  ASSERT_TRUE(pumpUntil([&] { return !s.changes.empty(); }));
  EXPECT_TRUE(s.busy.empty()) << "the field's own paste";
  EXPECT_EQ(s.changes.back(), (ValueList{text("pasted a"), image(pngHash)}));
  s.editor->tiles()[0]->removeButton().clicked();
  settle();
  EXPECT_EQ(s.changes.back(), (ValueList{text("pasted a")}));
  s.editor->setInlineImages(true);
  settle();
  EXPECT_NE(testing::findShown(*s.window, "document-paste-image"), nullptr);
}

TEST_F(DocumentEditorTest, ReloadsOnlyADifferentDocumentAndReportsNoChangeForIt) {
  Shown& s = show({text("a"), image(pngHash)}, blobs());
  const std::int64_t tokens = s.editor->input().nextToken();
  s.editor->setBlocks({text("a"), image(pngHash), text("")});
  EXPECT_EQ(s.editor->input().nextToken(), tokens) << "equal once normalised: not reloaded";
  s.editor->setBlocks({image(gifHash), text("b")});
  settle();
  EXPECT_TRUE(s.changes.empty());
  EXPECT_EQ(s.editor->input().blocks(), (ValueList{image(gifHash), text("b")}));
  EXPECT_EQ(s.editor->field().get_buffer()->get_char_count(), 2);
  EXPECT_EQ(s.editor->tiles().size(), 1u);
}

TEST_F(DocumentEditorTest, PicturesDecodeSmallAndStayUnpaintedWhileTyping) {
  const Bytes large = testing::encodedPicture("png", 2000, 1000);
  const std::string largeHash = sha256Hex(large);
  Shown& s =
      show({text("Start\n"), image(largeHash), text("\n")}, {{largeHash, base64Encode(large)}});
  ASSERT_TRUE(pumpUntil([&] { return s.editor->tiles()[0]->decoded() != nullptr; }));
  // The window becoming active and the frame showing the focus paint everything once.
  ASSERT_TRUE(testing::activate(*s.window));
  placeCursor(*s.editor, 2);
  s.editor->field().grab_focus();
  settle();
  settle();
  DocumentTile& tile = *s.editor->tiles()[0];
  EXPECT_EQ(gdk_pixbuf_get_width(tile.decoded()), 720) << "decoded for the tile, not in full";
  const int paints = tile.paints();
  EXPECT_GE(paints, 1);
  for (const char* letter : {"a", "b", "c", "d"}) type(*s.editor, letter);
  EXPECT_EQ(tile.paints(), paints);
  EXPECT_EQ(s.editor->images().decodes(), 1);
  EXPECT_EQ(s.changes.back(), (ValueList{text("Stabcdart\n"), image(largeHash), text("\n")}));
}

TEST_F(DocumentEditorTest, EveryControlIsNamedAndReachedByTab) {
  Shown& s = show({text("Intro "), image(pngHash), text(" middle "), image(gifHash)}, blobs());
  EXPECT_TRUE(testing::everyControlNamed(*s.window));
  EXPECT_TRUE(testing::everyControlReachedByTab(*s.window));
}

TEST_F(DocumentEditorTest, SpellingMarksMisspeltWordsButNeverAPicture) {
  Shown& s = show({text("Helo "), image(pngHash), text(" wrld fine")}, blobs());
  auto buffer = s.editor->field().get_buffer();
  GtkTextTag* misspelt = nullptr;
  auto findTag = [&] {
    gtk_text_tag_table_foreach(
        buffer->get_tag_table()->gobj(),
        [](GtkTextTag* tag, gpointer found) {
          PangoUnderline underline = PANGO_UNDERLINE_NONE;
          g_object_get(tag, "underline", &underline, nullptr);
          // The checker's own tag, the only one that underlines.
          if (underline != PANGO_UNDERLINE_NONE) {
            *static_cast<GtkTextTag**>(found) = tag;
          }
        },
        &misspelt);
    GtkTextIter start;
    gtk_text_buffer_get_iter_at_offset(buffer->gobj(), &start, 7);
    return misspelt && gtk_text_iter_has_tag(&start, misspelt);
  };
  const bool found = pumpUntil(findTag);
  ASSERT_TRUE(found) << "the English dictionary marks \"wrld\"";
  for (const auto& [offset, marked] : {std::pair{0, true}, {5, false}, {12, false}}) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer->gobj(), &at, offset);
    EXPECT_EQ(gtk_text_iter_has_tag(&at, misspelt), marked) << offset;
  }
}

// Not a check: draws the editor in a window root, light and dark, in German and Japanese, wide
// and narrow, for looking at. Run with --gtest_also_run_disabled_tests; the pictures go to the
// folder named by PELMORA_SHOTS_DIR (the temporary folder when unset).
TEST_F(DocumentEditorTest, DISABLED_DrawsTheEditor) {
  const char* folder = std::getenv("PELMORA_SHOTS_DIR");
  const std::filesystem::path shots = folder ? folder : std::filesystem::temp_directory_path();
  const Bytes photo = testing::encodedPicture("jpeg", 640, 420, 0x4f7fa8);
  const Bytes sketch = testing::encodedPicture("png", 300, 300, 0xd08040);
  const std::string photoHash = sha256Hex(photo);
  const std::string sketchHash = sha256Hex(sketch);
  struct Shot {
    const char* theme;
    const char* language;
    int width;
    bool busy;
  };
  for (const Shot shot : {Shot{"light", "de", 1280, false}, Shot{"dark", "de", 1280, false},
                          Shot{"light", "ja", 480, false}, Shot{"dark", "de", 480, true},
                          Shot{"dark", "ja", 1280, false}}) {
    testing::TempFolder temp;
    FakeClock clock;
    NotesController controller(FileLocalStore(temp / "pelmora", Fs::posix(), clock), clock);
    ASSERT_TRUE(blockOn(controller.initialize()));
    ASSERT_TRUE(blockOn(controller.setConfig("theme", Value(shot.theme))));
    ASSERT_TRUE(blockOn(controller.setConfig("language", Value(shot.language))));
    DocumentEditor* editor = nullptr;
    PelmoraAppOptions options;
    options.controller = &controller;
    options.clock = &clock;
    options.home = [&](PelmoraApp& root) -> Gtk::Widget* {
      auto* page = Gtk::make_managed<Page>("document-demo", Page::Options{});
      page->setTitle(root.language().tr("Content"));
      DocumentEditorOptions editorOptions;
      const bool ja = shot.language == std::string("ja");
      editorOptions.blocks = {
          text(ja ? "週末の散歩。湖のほとりの光がとてもきれいで、水面は静かでした。\n"
                  : "Wochenende am See. Das Licht war wunderbar und das Wasser ganz still:\n"),
          image(photoHash), text(ja ? "\n庭のスケッチ:\n" : "\nSkizze für den Garten:\n"),
          image(sketchHash),
          text(ja ? "\n次はもっと早く出発する。" : "\nNächstes Mal früher losfahren.")};
      editorOptions.blobs = {{photoHash, base64Encode(photo)}, {sketchHash, base64Encode(sketch)}};
      editorOptions.inlineImages = true;
      editorOptions.imageClipboard = _images.get();
      editorOptions.documentClipboard = _documents.get();
      editor = Gtk::make_managed<DocumentEditor>(root.language(), std::move(editorOptions));
      page->content().pack_start(*editor, true, true);
      return page;
    };
    PelmoraApp app(std::move(options));
    Gtk::Window window;
    window.set_default_size(shot.width, 720);
    window.add(app);
    window.show_all();
    ASSERT_TRUE(pumpUntil([&] {
      for (DocumentTile* tile : editor->tiles())
        if (!tile->decoded()) return false;
      return editor->tiles().size() == 2;
    }));
    if (shot.busy) {
      _plainClipboard("x");
      detach(editor->paste(false));
    }
    testing::pumpFor(200);
    settle();
    if (getenv("RESIZE")) {
      editor->field().queue_resize();
      testing::pumpFor(100);
      settle();
    }
    auto picture =
        Gdk::Pixbuf::create(window.get_window(), 0, 0, window.get_width(), window.get_height());
    picture->save((shots / ("document_" + std::string(shot.theme) + "_" + shot.language + "_" +
                            std::to_string(shot.width) + (shot.busy ? "_busy" : "") + ".png"))
                      .string(),
                  "png");
    idle(*editor);
    window.remove();
    settle();
  }
}

}  // namespace
}  // namespace pelmora
