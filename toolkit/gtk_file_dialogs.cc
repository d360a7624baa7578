// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/gtk_file_dialogs.h"

#include <memory>

#include "toolkit/dialog_response.h"
#include "toolkit/failure.h"
#include "toolkit/glib_handles.h"
#include "toolkit/worker.h"

namespace pelmora {

namespace {

using NativeDialog = ObjectPtr<GtkFileChooserNative>;

NativeDialog makeDialog(const std::string& title, GtkWindow* parent, GtkFileChooserAction action,
                        const char* accept, const std::vector<FileTypeFilter>& filters) {
  NativeDialog dialog(gtk_file_chooser_native_new(title.c_str(), parent, action, accept, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  for (const auto& filter : filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.label.c_str());
    for (const auto& extension : filter.extensions) {
      // Case-insensitive: "*.[pP][dD][fF]".
      std::string pattern = "*.";
      for (char c : extension) {
        char lower = static_cast<char>(g_ascii_tolower(c));
        char upper = static_cast<char>(g_ascii_toupper(c));
        if (lower == upper) {
          pattern += c;
        } else {
          pattern += std::string("[") + lower + upper + "]";
        }
      }
      gtk_file_filter_add_pattern(f, pattern.c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog.get()), f);
  }
  return dialog;
}

std::vector<std::filesystem::path> chosenFiles(GtkFileChooser* chooser) {
  std::vector<std::filesystem::path> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = files; it; it = it->next) {
    paths.emplace_back(static_cast<char*>(it->data));
    g_free(it->data);
  }
  g_slist_free(files);
  return paths;
}

Task<int> run(GtkFileChooserNative* dialog) {
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  co_return co_await DialogResponse::wait(G_OBJECT(dialog));
}

}  // namespace

Task<std::optional<std::filesystem::path>> GtkFileDialogs::chooseDirectory(std::string title) {
  auto dialog =
      makeDialog(title, _parentWindow(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, {});
  if (co_await run(dialog.get()) != GTK_RESPONSE_ACCEPT) co_return std::nullopt;
  auto paths = chosenFiles(GTK_FILE_CHOOSER(dialog.get()));
  if (paths.empty()) co_return std::nullopt;
  co_return paths.front();
}

Task<std::optional<std::vector<std::filesystem::path>>> GtkFileDialogs::openFiles(
    std::string title, std::vector<FileTypeFilter> filters, bool multiple) {
  auto dialog = makeDialog(title, _parentWindow(), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, filters);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog.get()), multiple);
  if (co_await run(dialog.get()) != GTK_RESPONSE_ACCEPT) co_return std::nullopt;
  auto paths = chosenFiles(GTK_FILE_CHOOSER(dialog.get()));
  if (paths.empty()) co_return std::nullopt;
  co_return paths;
}

Task<std::optional<std::filesystem::path>> GtkFileDialogs::saveBytes(
    std::string title, std::string proposedName, Bytes bytes, std::vector<FileTypeFilter> filters) {
  return _save(std::move(title), std::move(proposedName), std::move(bytes), std::move(filters),
               0666);
}

Task<std::optional<std::filesystem::path>> GtkFileDialogs::savePrivateBytes(
    std::string title, std::string proposedName, Bytes bytes, std::vector<FileTypeFilter> filters) {
  return _save(std::move(title), std::move(proposedName), std::move(bytes), std::move(filters),
               0600);
}

Task<std::optional<std::filesystem::path>> GtkFileDialogs::_save(
    std::string title, std::string proposedName, Bytes bytes, std::vector<FileTypeFilter> filters,
    int mode) {
  auto dialog = makeDialog(title, _parentWindow(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, filters);
  auto* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, proposedName.c_str());
  if (co_await run(dialog.get()) != GTK_RESPONSE_ACCEPT) co_return std::nullopt;
  auto paths = chosenFiles(chooser);
  if (paths.empty()) co_return std::nullopt;
  std::filesystem::path target = paths.front();
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  auto write = [target, bytes = std::move(bytes), mode] {
    GError* error = nullptr;
    if (!g_file_set_contents_full(target.c_str(), reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<gssize>(bytes.size()), G_FILE_SET_CONTENTS_CONSISTENT,
                                  mode, &error)) {
      g_clear_error(&error);
      throw Failure::fileSystem("Cannot save the file", target.string());
    }
  };
  co_await runInWorker(std::move(write));
  co_return target;
}

}  // namespace pelmora
