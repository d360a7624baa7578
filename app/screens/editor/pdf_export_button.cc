// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/editor/pdf_export_button.h"

#include <glib.h>

#include <utility>

#include "app/services/pdf_labels.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/dialogs.h"
#include "app/widgets/kit/window_context.h"

namespace pelmora {
namespace {

constexpr std::size_t kMaxNameUnits = 100;

bool replacedInName(gunichar c) {
  return c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|';
}

}  // namespace

std::string pdfFileName(std::string_view title) {
  // Titles are typed text; anything else is made valid first so that every step below walks
  // whole characters.
  char* valid = g_utf8_make_valid(title.data(), static_cast<gssize>(title.size()));
  std::u32string characters;
  for (const char* p = valid; *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    characters.push_back(replacedInName(c) ? U'_' : static_cast<char32_t>(c));
  }
  g_free(valid);
  // g_utf8_make_valid stops at an embedded NUL; the rest of such a title is lost, which only a
  // title no keyboard produces can have.
  std::size_t begin = 0;
  std::size_t end = characters.size();
  while (begin < end && g_unichar_isspace(characters[begin])) ++begin;
  while (end > begin && g_unichar_isspace(characters[end - 1])) --end;
  std::string name;
  std::size_t units = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const std::size_t width = characters[i] > 0xFFFF ? 2 : 1;
    if (units + width > kMaxNameUnits) break;
    units += width;
    char encoded[6];
    const int length = g_unichar_to_utf8(characters[i], encoded);
    name.append(encoded, static_cast<std::size_t>(length));
  }
  if (name.empty()) name = "pelmora";
  return name + ".pdf";
}

PdfExportButton::PdfExportButton(const WindowLanguage& language, PdfExport engine, FileSaver save,
                                 Provider data, Provider blobs, bool isDiary)
    : ExportButton(language, std::move(save), "x-office-document-symbolic", 0),
      _engine(std::move(engine)),
      _data(std::move(data)),
      _blobs(std::move(blobs)),
      _isDiary(isDiary) {
  const std::string label = _language.tr("PDF export");
  set_relief(Gtk::RELIEF_NONE);
  set_tooltip_text(label);
  nameControl(*this, "export-pdf", label);
  show_all_children();
}

Task<void> PdfExportButton::_export() {
  const LifetimeGuard::Token alive = _lifetime.token();
  if (_isDiary) {
    Question question{"pdf-export-diary", _language.tr("PDF export"),
                      _language.tr("The PDF file is not encrypted. Export it?"),
                      _language.tr("Export")};
    const bool confirmed = co_await confirm(*this, std::move(question));
    if (!alive || !confirmed || running()) co_return;
  }
  _setRunning(true);
  bool failed = false;
  std::string name;
  Bytes bytes;
  try {
    ValueMap data = _data();
    ValueMap blobs = _blobs();
    const Value* section = data.find("section");
    const Value* title = data.find("title");
    name = pdfFileName(title && title->isString() ? title->asString() : std::string());
    PdfLabels labels{
        .category = _language.sectionLabel(section && section->isString() ? section->asString()
                                                                          : std::string("note")),
        .due = _language.tr("Due on"),
        .completed = _language.tr("Completed"),
        .open = _language.tr("Open"),
        .servings = _language.tr("Servings (optional)")};
    std::string code = _language.code();
    // The engine is copied so that the render does not depend on this button.
    const PdfExport engine = _engine;
    bytes = co_await engine.create(std::move(data), std::move(blobs), std::move(labels),
                                   std::move(code));
  } catch (const std::exception&) {
    failed = true;
  }
  co_await _offer(alive, failed, std::move(name), std::move(bytes));
}

}  // namespace pelmora
