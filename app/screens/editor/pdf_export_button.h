// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/config/window_language.h"
#include "app/screens/editor/attachment_picker.h"
#include "app/screens/editor/export_button.h"
#include "app/services/pdf_export.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// The file name proposed for the PDF of an entry titled `title`: every backslash, slash, control
// character U+0000 to U+001F, ":", "*", "?", double quote, "<", ">" and "|" replaced by "_",
// trimmed, cut to its first 100 UTF-16 code units (never between the two halves of a surrogate
// pair), "pelmora" when that leaves nothing, then ".pdf". Pure.
std::string pdfFileName(std::string_view title);

// The "PDF export" icon button (identifier "export-pdf"). Pressing it renders the entry that
// `data` yields, with the attachment contents `blobs` yields, on a worker, and offers the PDF to
// `save` under pdfFileName of its title; for the protected diary it first asks whether to write
// an unencrypted file. While it runs, a spinner replaces the symbol and the button is disabled.
// Any failure says "Export failed."; cancelling and success say nothing. Main thread only.
class PdfExportButton : public ExportButton {
 public:
  using Provider = std::function<ValueMap()>;

  PdfExportButton(const WindowLanguage& language, PdfExport engine, FileSaver save, Provider data,
                  Provider blobs, bool isDiary);

 private:
  Task<void> _export() override;

  PdfExport _engine;
  Provider _data;
  Provider _blobs;
  bool _isDiary;
};

}  // namespace pelmora
