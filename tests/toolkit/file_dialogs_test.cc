// SPDX-License-Identifier: GPL-3.0-or-later
// Without a desktop portal, GtkFileChooserNative shows GTK's own file chooser dialog, which the
// tests answer as a user would.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/gui_test_support.h"
#include "toolkit/failure.h"
#include "toolkit/gtk_file_dialogs.h"

namespace pelmora {
namespace {

using testing::pumpFor;
using testing::pumpUntil;

using Paths = std::vector<std::filesystem::path>;

GtkWidget* shownChooser() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      found = GTK_WIDGET(it->data);
    }
  }
  g_list_free(windows);
  return found;
}

Task<void> save(GtkFileDialogs& dialogs, Bytes bytes, std::optional<std::filesystem::path>& out,
                std::optional<Failure>& failure, bool& done,
                SavedFileAccess access = SavedFileAccess::shared) {
  // Named locals, not temporaries: see "co_await under GCC 12" in doc/architecture.md.
  std::string title = "Export";
  std::string proposedName = "entry.pdf";
  std::vector<FileTypeFilter> filters{{"PDF", {"pdf"}}};
  try {
    out = co_await dialogs.saveBytes(std::move(title), std::move(proposedName), std::move(bytes),
                                     std::move(filters), access);
  } catch (const Failure& f) {
    failure = f;
  }
  done = true;
}

Task<void> chooseFolder(GtkFileDialogs& dialogs, std::optional<std::filesystem::path>& out,
                        bool& done) {
  std::string title = "Shared folder";
  out = co_await dialogs.chooseDirectory(std::move(title));
  done = true;
}

Task<void> openSome(GtkFileDialogs& dialogs, std::optional<Paths>& out, bool& done) {
  std::string title = "Attach";
  std::vector<FileTypeFilter> filters{{"Images", {"png", "jpg"}}};
  out = co_await dialogs.openFiles(std::move(title), std::move(filters), true);
  done = true;
}

class FileDialogsTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  GtkFileDialogs dialogs{[] { return static_cast<GtkWindow*>(nullptr); }};

  void SetUp() override {
    char* made = g_dir_make_tmp("pelmora-dialogs-XXXXXX", nullptr);
    dir = made;
    g_free(made);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  GtkWidget* waitForChooser() {
    GtkWidget* chooser = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (chooser = shownChooser()) != nullptr; }));
    return chooser;
  }
};

TEST_F(FileDialogsTest, SavesTheBytesWhereTheUserChoseOrNothingWhenCancelled) {
  Bytes bytes{'%', 'P', 'D', 'F', 0, 0xFF};
  std::optional<std::filesystem::path> saved;
  std::optional<Failure> failure;
  bool done = false;
  detach(save(dialogs, bytes, saved, failure, done));
  GtkWidget* chooser = waitForChooser();
  ASSERT_TRUE(chooser);
  char* proposed = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(proposed, "entry.pdf");
  g_free(proposed);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir.c_str());
  pumpFor(20);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  ASSERT_FALSE(failure) << failure->message();
  ASSERT_EQ(saved, dir / "entry.pdf");
  std::ifstream in(*saved, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), bytes);

  done = false;
  saved.reset();
  detach(save(dialogs, bytes, saved, failure, done));
  chooser = waitForChooser();
  ASSERT_TRUE(chooser);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_FALSE(saved);
}

// A backup holds every entry: it is written for the owner alone; other saves follow the umask.
TEST_F(FileDialogsTest, SavesABackupForTheOwnerAlone) {
  const mode_t previous = ::umask(022);
  for (const auto& [access, expected] :
       {std::pair{SavedFileAccess::ownerOnly, 0600u}, std::pair{SavedFileAccess::shared, 0644u}}) {
    SCOPED_TRACE(expected);
    const auto target = dir / "entry.pdf";
    std::filesystem::remove(target);
    std::optional<std::filesystem::path> saved;
    std::optional<Failure> failure;
    bool done = false;
    detach(save(dialogs, Bytes{'{', '}'}, saved, failure, done, access));
    GtkWidget* chooser = waitForChooser();
    ASSERT_TRUE(chooser);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir.c_str());
    pumpFor(20);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_FALSE(failure) << failure->message();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, expected);
  }
  ::umask(previous);
}

TEST_F(FileDialogsTest, ChoosesAFolder) {
  std::optional<std::filesystem::path> chosen;
  bool done = false;
  detach(chooseFolder(dialogs, chosen, done));
  GtkWidget* chooser = waitForChooser();
  ASSERT_TRUE(chooser);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir.c_str());
  pumpFor(20);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_EQ(chosen, dir);
}

TEST_F(FileDialogsTest, OpensSeveralFilesThroughTheExtensionFilter) {
  for (const char* name : {"a.png", "b.JPG", "notes.txt"}) std::ofstream(dir / name) << "x";
  std::optional<Paths> opened;
  bool done = false;
  detach(openSome(dialogs, opened, done));
  GtkWidget* chooser = waitForChooser();
  ASSERT_TRUE(chooser);
  auto* fileChooser = GTK_FILE_CHOOSER(chooser);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(fileChooser));
  GtkFileFilter* filter = gtk_file_chooser_get_filter(fileChooser);
  ASSERT_TRUE(filter);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Images");
  auto passes = [&](const char* name) {
    std::string path = (dir / name).string();
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    info.filename = path.c_str();
    return gtk_file_filter_filter(filter, &info);
  };
  EXPECT_TRUE(passes("a.png"));
  EXPECT_TRUE(passes("b.JPG"));
  EXPECT_FALSE(passes("notes.txt"));

  // Selecting everything the filter lets through picks exactly the two images.
  gtk_file_chooser_set_current_folder(fileChooser, dir.c_str());
  auto selected = [&] {
    GSList* files = gtk_file_chooser_get_filenames(fileChooser);
    guint count = g_slist_length(files);
    g_slist_free_full(files, g_free);
    return count;
  };
  pumpUntil([&] {
    gtk_file_chooser_select_all(fileChooser);
    return selected() >= 2;
  });
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  ASSERT_TRUE(opened);
  std::sort(opened->begin(), opened->end());
  EXPECT_EQ(*opened, (Paths{dir / "a.png", dir / "b.JPG"}));
}

}  // namespace
}  // namespace pelmora
