// SPDX-License-Identifier: GPL-3.0-or-later
// Attachments and photos as real widgets in a window root: picking real files through an injected
// chooser, the attachment rows, the preview and "Save as…" through the real save dialog, and the
// photo views.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/screens/editor/attachment_panel.h"
#include "app/screens/editor/attachment_picker.h"
#include "app/screens/editor/journal_photos.h"
#include "app/screens/pelmora_app.h"
#include "tests/services/test_pictures.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/shell_fixture.h"
#include "toolkit/failure.h"
#include "toolkit/gtk_file_dialogs.h"

namespace pelmora {
namespace {

using testing::findByName;
using testing::findWindow;
using testing::pumpFor;
using testing::pumpUntil;
using testing::settle;

using Paths = std::vector<std::filesystem::path>;

// A chooser that "picks" the given paths, as the user would in the dialog.
FileChooser picking(Paths paths) {
  return [paths = std::move(paths)]() -> Task<Paths> {
    return [](Paths picked) -> Task<Paths> { co_return picked; }(paths);
  };
}

ValueMap reference(const std::string& name, const Bytes& bytes, const std::string& mime) {
  return ValueMap{{"hash", attachmentHash(bytes)},
                  {"name", name},
                  {"size", Value(static_cast<std::int64_t>(bytes.size()))},
                  {"mime", mime}};
}

class AttachmentsTest : public testing::ShellFixture {
 protected:
  // Shows `content` (a managed widget built for the window root) in a window 640 wide.
  template <class Build>
  void show(Build build) {
    ASSERT_TRUE(setConfig("language", "en"));
    PelmoraAppOptions options;
    options.controller = controller.get();
    options.clock = &clock;
    options.home = [this, build](PelmoraApp& root) -> Gtk::Widget* {
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      box->pack_start(*build(root), false, false);
      content = box;
      return box;
    };
    app = std::make_unique<PelmoraApp>(std::move(options));
    window.add(*app);
    window.set_default_size(640, 600);
    window.show_all();
    settle();
  }
  void TearDown() override {
    window.remove();
    app.reset();
  }

  // Runs pickAttachment with `chooser` against the shown window; what it added.
  std::vector<std::pair<ValueMap, std::string>> pick(FileChooser chooser, bool editorAlive = true) {
    std::vector<std::pair<ValueMap, std::string>> added;
    auto editor = std::make_unique<LifetimeGuard>();
    const LifetimeGuard::Token alive = editor->token();
    if (!editorAlive) editor.reset();
    bool done = false;
    auto run = [&]() -> Task<void> {
      AddAttachment add = [&](ValueMap ref, std::string base64) {
        added.emplace_back(std::move(ref), std::move(base64));
      };
      co_await pickAttachment(*content, alive, std::move(chooser), std::move(add));
      done = true;
    };
    detach(run());
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return added;
  }

  testing::TempFolder files;
  std::unique_ptr<PelmoraApp> app;
  Gtk::Window window;
  Gtk::Widget* content = nullptr;
};

TEST_F(AttachmentsTest, PickingAddsTheFileOrSaysWhyNot) {
  show([](PelmoraApp&) { return Gtk::make_managed<Gtk::Label>("editor"); });
  const std::string exact(kMaxAttachmentBytes, 'a');
  testing::spit(files / "exact.bin", exact);
  testing::spit(files / "over.bin", std::string(kMaxAttachmentBytes + 1, 'b'));

  auto added = pick(picking({files / "exact.bin"}));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].first.at("name").asString(), "exact.bin");
  EXPECT_EQ(added[0].first.at("size").asInt(), static_cast<std::int64_t>(kMaxAttachmentBytes));
  EXPECT_EQ(added[0].second.size(), kMaxAttachmentBase64);
  EXPECT_EQ(app->messages().text(), "");

  const std::string refused = "Could not add attachment. Maximum 8 MB per file.";
  for (const auto& path : {files / "over.bin", files / "vanished.bin", files.path()}) {
    app->showMessage("");
    EXPECT_TRUE(pick(picking({path})).empty()) << path;
    EXPECT_EQ(app->messages().text(), refused) << path;
  }

  app->showMessage("");
  EXPECT_TRUE(pick(picking({})).empty()) << "cancelled";
  EXPECT_EQ(app->messages().text(), "");
  EXPECT_TRUE(pick(picking({files / "over.bin"}), false).empty());
  EXPECT_EQ(app->messages().text(), "") << "an editor that closed meanwhile hears nothing";
  EXPECT_TRUE(pick(picking({files / "exact.bin"}), false).empty());
}

TEST_F(AttachmentsTest, PhotosAreReadOffTheMainLoopInOrder) {
  const Bytes png = testing::encodedPicture("png", 16, 16);
  testing::spit(files / "a.png", std::string(png.begin(), png.end()));
  testing::spit(files / "b.bmp", std::string(png.begin(), png.end()));
  std::optional<std::vector<JournalImage>> images;
  std::string failure;
  auto run = [&](Paths paths) -> Task<void> {
    try {
      FileChooser chooser = picking(std::move(paths));
      images = co_await pickJournalImages(std::move(chooser));
    } catch (const Failure& f) {
      failure = f.message();
    }
  };
  detach(run({files / "a.png", files / "a.png"}));
  ASSERT_TRUE(pumpUntil([&] { return images.has_value(); }));
  ASSERT_EQ(images->size(), 2u);
  EXPECT_EQ((*images)[0].mime, "image/png");
  images.reset();
  detach(run({files / "a.png", files / "b.bmp"}));
  ASSERT_TRUE(pumpUntil([&] { return !failure.empty(); }));
  EXPECT_EQ(failure, "Unsupported image");
  EXPECT_FALSE(images);
  images.reset();
  detach(run({}));
  ASSERT_TRUE(pumpUntil([&] { return images.has_value(); }));
  EXPECT_TRUE(images->empty()) << "cancelling gives no photos";
}

class AttachmentPanelTest : public AttachmentsTest {
 protected:
  void SetUp() override {
    AttachmentsTest::SetUp();
    picture = testing::encodedPicture("png", 1300, 200);
    document = Bytes{'h', 'e', 'l', 'l', 'o'};
    blobs->set(attachmentHash(picture), base64Encode(picture));
    blobs->set(attachmentHash(document), base64Encode(document));
  }

  FileSaver recordingSaver() {
    return [this](std::string name, Bytes bytes) -> Task<std::optional<std::filesystem::path>> {
      savedName = name;
      savedBytes = bytes;
      ++saves;
      if (failSave) throw Failure::fileSystem("Cannot save the file", name);
      return [](std::filesystem::path p) -> Task<std::optional<std::filesystem::path>> {
        co_return p;
      }(files / name);
    };
  }

  Bytes picture;
  Bytes document;
  std::shared_ptr<ValueMap> blobs = std::make_shared<ValueMap>();
  std::string savedName;
  Bytes savedBytes;
  int saves = 0;
  bool failSave = false;
  std::vector<std::string> removed;
  AttachmentPanel* panel = nullptr;
};

TEST_F(AttachmentPanelTest, ListsEachAttachmentWithItsSizeAndRemovesByHash) {
  ValueList attachments{Value(reference("photo.png", picture, "image/png")),
                        Value(reference("notes.txt", document, "text/plain"))};
  show([&](PelmoraApp& root) {
    panel = Gtk::make_managed<AttachmentPanel>(root.language(), recordingSaver(), attachments,
                                               blobsIn(blobs),
                                               [&](const std::string& h) { removed.push_back(h); });
    return panel;
  });
  EXPECT_EQ(panel->rowCount(), 2u);
  ASSERT_TRUE(findByName(window, "attachment-1"));
  EXPECT_TRUE(testing::everyControlNamed(window));
  EXPECT_TRUE(testing::everyControlReachedByTab(window));
  testing::click(window, "remove-attachment-1");
  EXPECT_EQ(removed, (std::vector<std::string>{attachmentHash(document)}));

  panel->update(attachments, blobsIn(blobs), {});
  settle();
  EXPECT_FALSE(findByName(window, "remove-attachment-0")) << "no removal without the operation";
  panel->update({}, blobsIn(blobs), {});
  settle();
  EXPECT_EQ(panel->rowCount(), 0u);
}

TEST_F(AttachmentPanelTest, AFileGoesStraightToSavingUnderASafeName) {
  ValueList attachments{Value(reference("a/b\nc.txt", document, "text/plain"))};
  show([&](PelmoraApp& root) {
    panel = Gtk::make_managed<AttachmentPanel>(root.language(), recordingSaver(), attachments,
                                               blobsIn(blobs), nullptr);
    return panel;
  });
  testing::click(window, "attachment-0");
  ASSERT_TRUE(pumpUntil([&] { return saves == 1; }));
  EXPECT_EQ(savedName, "a_b_c.txt");
  EXPECT_EQ(savedBytes, document);
  EXPECT_EQ(app->messages().text(), "");

  failSave = true;
  testing::click(window, "attachment-0");
  ASSERT_TRUE(pumpUntil([&] { return app->messages().text() == "Export failed."; }));
}

TEST_F(AttachmentPanelTest, DamagedOrMissingContentOpensNothing) {
  ValueMap damaged = reference("notes.txt", document, "text/plain");
  blobs->set(damaged.at("hash").asString(), base64Encode(Bytes{'x'}));
  ValueMap missing = reference("gone.png", Bytes{'g'}, "image/png");
  show([&](PelmoraApp& root) {
    panel = Gtk::make_managed<AttachmentPanel>(root.language(), recordingSaver(),
                                               ValueList{Value(damaged), Value(missing)},
                                               blobsIn(blobs), nullptr);
    return panel;
  });
  testing::click(window, "attachment-0");
  testing::click(window, "attachment-1");
  pumpFor(50);
  settle();
  EXPECT_EQ(saves, 0);
  EXPECT_FALSE(findWindow("attachment-preview-dialog"));
}

TEST_F(AttachmentPanelTest, APicturePreviewsAtMost650WideAndSavesThroughTheRealDialog) {
  GtkFileDialogs dialogs{[] { return static_cast<GtkWindow*>(nullptr); }};
  ValueList attachments{Value(reference("../up.png", picture, "image/png"))};
  show([&](PelmoraApp& root) {
    panel = Gtk::make_managed<AttachmentPanel>(root.language(), fileSaver(dialogs, "Save as…", {}),
                                               attachments, blobsIn(blobs), nullptr);
    return panel;
  });
  testing::click(window, "attachment-0");
  Gtk::Window* preview = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (preview = findWindow("attachment-preview-dialog")); }));
  auto* shown = dynamic_cast<Gtk::Image*>(findByName(*preview, "attachment-preview-picture"));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->get_pixbuf()->get_width(), 650);
  EXPECT_EQ(shown->get_pixbuf()->get_height(), 100);
  EXPECT_TRUE(testing::everyControlNamed(*preview));
  testing::click(*preview, "attachment-preview-save");

  // The desktop's save dialog, answered as the user would: the proposed name, the chosen folder.
  GtkWidget* chooser = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it; it = it->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
        chooser = GTK_WIDGET(it->data);
      }
    }
    g_list_free(windows);
    return chooser != nullptr;
  }));
  char* proposed = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(proposed, ".._up.png");
  g_free(proposed);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser)));
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), files.path().c_str());
  pumpFor(20);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(files / ".._up.png"); }));
  pumpFor(20);
  EXPECT_EQ(testing::slurp(files / ".._up.png"), std::string(picture.begin(), picture.end()));
  EXPECT_EQ(testing::entryNames(files.path()), std::vector<std::string>{".._up.png"});
}

TEST_F(AttachmentPanelTest, PhotosDecodeAtMost1200WideAndKeepThePictureWhileDecoding) {
  const Bytes wide = testing::encodedPicture("png", 2400, 100);
  const Bytes tall = testing::encodedPicture("jpeg", 300, 900);
  blobs->set(attachmentHash(wide), base64Encode(wide));
  blobs->set(attachmentHash(tall), base64Encode(tall));
  blobs->set("broken", base64Encode(Bytes{'n', 'o'}));
  JournalPhotos* photos = nullptr;
  show([&](PelmoraApp& root) {
    photos = Gtk::make_managed<JournalPhotos>(
        root.language(),
        std::vector<std::string>{attachmentHash(wide), "unknown", attachmentHash(tall), "broken"},
        blobsIn(blobs), [&](const std::string& h) { removed.push_back(h); });
    return photos;
  });
  ASSERT_EQ(photos->photoCount(), 3u) << "hashes without content are skipped";
  ASSERT_TRUE(pumpUntil([&] {
    return !photos->photo(0).decoding() && !photos->photo(1).decoding() &&
           !photos->photo(2).decoding();
  }));
  EXPECT_EQ(photos->photo(0).pictureWidth(), 1200) << "decoded at most 1,200 wide";
  EXPECT_EQ(photos->photo(0).pictureHeight(), 50);
  EXPECT_EQ(photos->photo(1).pictureHeight(), 160) << "shown at the photo height";
  EXPECT_TRUE(photos->photo(2).failed());
  EXPECT_EQ(photos->photo(2).get_visible_child_name(), "missing");

  JournalPhoto& first = photos->photo(0);
  first.setContent(base64Encode(tall));
  EXPECT_TRUE(first.decoding());
  EXPECT_EQ(first.pictureWidth(), 1200) << "the old picture stays while the new one decodes";
  ASSERT_TRUE(pumpUntil([&] { return !first.decoding(); }));
  EXPECT_EQ(first.pictureHeight(), 160);

  EXPECT_TRUE(testing::everyControlNamed(window));
  EXPECT_TRUE(testing::everyControlReachedByTab(window));
  testing::click(window, "remove-photo-1");
  EXPECT_EQ(removed, (std::vector<std::string>{attachmentHash(tall)}));
  testing::click(window, "journal-photo-0");
  Gtk::Window* dialog = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (dialog = findWindow("journal-photo-dialog")); }));
  testing::click(*dialog, "journal-photo-back");
  ASSERT_TRUE(pumpUntil([&] { return !findWindow("journal-photo-dialog"); }));
}

}  // namespace
}  // namespace pelmora
