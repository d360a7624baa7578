// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// The desktop services the application logic uses, each behind a small interface so that tests
// can answer what they cannot click. Every operation is started and completed on the main
// thread; dialogs are modal to the main window and a cancelled dialog gives an empty optional.

// A file-type choice in a file dialog: a label and extensions without the dot ("pdf").
struct FileTypeFilter {
  std::string label;
  std::vector<std::string> extensions;
};

// The desktop's plain-text clipboard.
class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  // The clipboard's text; nullopt when it holds none.
  virtual Task<std::optional<std::string>> text() = 0;
  virtual void setText(std::string text) = 0;
};

// Opens a link in the desktop's default handler.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Only http, https, mailto and file links are opened; others fail with Failure(Format).
  // Fails with Failure(Channel) when no opener is installed or the desktop cannot open it.
  virtual Task<void> open(std::string url) = 0;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual Task<std::optional<std::filesystem::path>> chooseDirectory(std::string title) = 0;
  // One file, or several when `multiple`; an empty filter list offers every file.
  virtual Task<std::optional<std::vector<std::filesystem::path>>> openFiles(
      std::string title, std::vector<FileTypeFilter> filters, bool multiple) = 0;
  // Asks where to save, proposing `proposedName`, and writes `bytes` there off the main loop.
  // Gives the path written; fails with Failure(FileSystem) when the write fails.
  virtual Task<std::optional<std::filesystem::path>> saveBytes(
      std::string title, std::string proposedName, Bytes bytes,
      std::vector<FileTypeFilter> filters) = 0;
  // The same for a file only its owner may read and write (mode 0600), such as a backup that
  // holds every entry. Dialogs that write no real file may keep this default.
  virtual Task<std::optional<std::filesystem::path>> savePrivateBytes(
      std::string title, std::string proposedName, Bytes bytes,
      std::vector<FileTypeFilter> filters) {
    return saveBytes(std::move(title), std::move(proposedName), std::move(bytes),
                     std::move(filters));
  }
};

class DatePicker {
 public:
  virtual ~DatePicker() = default;
  // A day between `first` and `last` (inclusive), starting at `initial` (moved into the range).
  virtual Task<std::optional<std::chrono::year_month_day>> pickDate(
      std::chrono::year_month_day initial, std::chrono::year_month_day first,
      std::chrono::year_month_day last) = 0;
};

// The texts of the licence page, translated by the caller.
struct LicensePageTexts {
  std::string title;
  // The program's version, shown above the notices; empty shows none.
  std::string version;
  std::string close;
};

// Shows the licence notices of LicenseRegistry; completes when the page is closed.
class LicensePage {
 public:
  virtual ~LicensePage() = default;
  virtual Task<void> show(LicensePageTexts texts) = 0;
};

// The set the application receives. The services are owned elsewhere and outlive this set.
struct PlatformServices {
  TextClipboard& clipboard;
  UrlOpener& urls;
  FileDialogs& files;
  DatePicker& dates;
  LicensePage& licenses;
};

}  // namespace pelmora
