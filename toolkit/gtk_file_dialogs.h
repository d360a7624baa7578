// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "toolkit/platform_services.h"

namespace pelmora {

// File dialogs through GtkFileChooserNative (the desktop portal where there is one), modal to
// the window that `parentWindow` gives (none when it gives null). Saving writes the bytes on a
// worker thread, replacing the file atomically. Main thread only.
class GtkFileDialogs final : public FileDialogs {
 public:
  explicit GtkFileDialogs(std::function<GtkWindow*()> parentWindow)
      : _parentWindow(std::move(parentWindow)) {}

  Task<std::optional<std::filesystem::path>> chooseDirectory(std::string title) override;
  Task<std::optional<std::vector<std::filesystem::path>>> openFiles(
      std::string title, std::vector<FileTypeFilter> filters, bool multiple) override;
  Task<std::optional<std::filesystem::path>> saveBytes(
      std::string title, std::string proposedName, Bytes bytes,
      std::vector<FileTypeFilter> filters) override;
  Task<std::optional<std::filesystem::path>> saveBytes(std::string title, std::string proposedName,
                                                       Bytes bytes,
                                                       std::vector<FileTypeFilter> filters,
                                                       SavedFileAccess access) override;

 private:
  std::function<GtkWindow*()> _parentWindow;
};

}  // namespace pelmora
