// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/recipe_import_dialog.h"

#include <gtkmm/window.h>

#include "app/models/text_utils.h"
#include "app/screens/lists/list_support.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/dialog_response.h"
#include "toolkit/failure.h"
#include "toolkit/gtk_file_dialogs.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr int kChooseText = 1;
constexpr int kDone = 2;
constexpr std::chrono::milliseconds kPulse{100};

}  // namespace

RecipeImageImportDialog::RecipeImageImportDialog(const WindowLanguage& language, FileDialogs& files,
                                                 Clock& clock)
    : Gtk::Dialog(language.tr("Import recipe"), true),
      _language(language),
      _files(files),
      _clock(clock) {
  nameControl(*this, "recipe-import-dialog", language.tr("Import recipe"));
  set_default_size(460, -1);
  Gtk::Box& area = *get_content_area();
  area.set_spacing(12);
  area.set_margin_start(24);
  area.set_margin_end(24);
  area.set_margin_top(24);
  area.set_margin_bottom(12);
  auto* heading = Gtk::make_managed<Gtk::Label>(language.tr("Import recipe"));
  heading->set_xalign(0);
  styleText(*heading, TextStyle::Strong);
  area.pack_start(*heading, Gtk::PACK_SHRINK);
  nameControl(_intro, "recipe-import-intro");
  _intro.set_text(
      language.tr("Import ingredients and preparation from a UTF-8 text file or a "
                  "supported image. Review the recipe before saving."));
  _intro.set_xalign(0);
  _intro.set_line_wrap(true);
  _intro.set_max_width_chars(50);
  area.pack_start(_intro, Gtk::PACK_SHRINK);
  nameControl(_progress, "recipe-import-progress", language.tr("Choose text file"));
  _progress.set_no_show_all(true);
  area.pack_start(_progress, Gtk::PACK_SHRINK);
  nameControl(_progressText, "recipe-import-progress-text");
  _progressText.set_xalign(0);
  _progressText.set_no_show_all(true);
  styleText(_progressText, TextStyle::Small);
  area.pack_start(_progressText, Gtk::PACK_SHRINK);
  nameControl(_message, "recipe-import-message");
  _message.set_xalign(0);
  _message.set_line_wrap(true);
  _message.set_max_width_chars(50);
  _message.get_style_context()->add_class("error-text");
  _message.set_no_show_all(true);
  area.pack_start(_message, Gtk::PACK_SHRINK);

  Gtk::Button* cancel = add_button(language.tr("Cancel"), Gtk::RESPONSE_CANCEL);
  nameControl(*cancel, "recipe-import-cancel", language.tr("Cancel"));
  _choose = add_button(language.tr("Choose text file"), kChooseText);
  nameControl(*_choose, "recipe-import-text", language.tr("Choose text file"));
  _choose->get_style_context()->add_class("suggested-action");
  show_all_children();
  _update();
}

RecipeImageImportDialog::~RecipeImageImportDialog() = default;

void RecipeImageImportDialog::_update() {
  _choose->set_sensitive(!_busy);
  _progress.set_visible(_busy);
  _progressText.set_visible(_busy);
  if (_busy) {
    _progressText.set_text(_recognizing ? _language.tr("Recognizing text…")
                                        : _language.tr("Choose text file"));
    if (!_pulse) {
      _pulse = _clock.startTimer(
          kPulse, [this] { _progress.pulse(); }, true);
    }
  } else {
    _pulse.reset();
  }
  std::string message;
  if (_noText) {
    message = _language.tr("No readable text found. Try a clearer image.");
  } else if (_failed && _fromText) {
    message =
        _language.tr("The text file could not be read. Choose a UTF-8 TXT file up to 200 KB.");
  }
  _message.set_text(message);
  _message.set_visible(!message.empty());
}

Task<std::optional<RecipeImport>> RecipeImageImportDialog::run() {
  const LifetimeGuard::Token alive = _lifetime.token();
  show();
  for (;;) {
    const int response = co_await DialogResponse::wait(G_OBJECT(gobj()));
    if (!alive) co_return std::nullopt;
    if (response == kChooseText) {
      detach(_import());
      continue;
    }
    if (response == kDone) co_return std::move(_result);
    co_return std::nullopt;
  }
}

Task<void> RecipeImageImportDialog::_import() {
  if (_busy) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  _busy = true;
  _fromText = true;
  _noText = false;
  _failed = false;
  _update();
  try {
    std::string title = _language.tr("Choose text file");
    std::vector<FileTypeFilter> filters = {FileTypeFilter{"*.txt", {"txt"}}};
    std::optional<std::vector<std::filesystem::path>> chosen =
        co_await _files.openFiles(std::move(title), std::move(filters), false);
    if (!alive) co_return;
    if (!chosen || chosen->empty()) {
      _busy = false;
      _update();
      co_return;
    }
    std::string path = chosen->front().string();
    std::string text = co_await RecipeText::readFile(std::move(path), _clock);
    if (!alive) co_return;
    _recognizing = true;
    _update();
    if (trimSpace(text).empty()) {
      _noText = true;
      _busy = false;
      _recognizing = false;
      _update();
      co_return;
    }
    auto parse = [text = std::move(text)] { return RecipeText::parse(text); };
    std::string worker = "recipe-text";
    RecipeText recipe = co_await runInWorker(std::move(parse), std::move(worker));
    if (!alive) co_return;
    _result = RecipeImport{std::move(recipe), std::nullopt};
    response(kDone);
  } catch (const Failure&) {
    if (!alive) co_return;
    _failed = true;
    _busy = false;
    _recognizing = false;
    _update();
  }
}

Task<std::optional<RecipeImport>> showRecipeImageImport(Gtk::Widget& from, FileDialogs& files,
                                                        Clock& clock) {
  auto dialog = std::make_unique<RecipeImageImportDialog>(languageOf(from), files, clock);
  attachDialog(*dialog, from);
  // Only its buttons end it: the window manager's close is Cancel, as Escape is.
  std::optional<RecipeImport> result = co_await dialog->run();
  co_return result;
}

Task<std::optional<RecipeImport>> showRecipeImageImport(Gtk::Widget& from) {
  auto* window = dynamic_cast<Gtk::Window*>(from.get_toplevel());
  GtkWindow* parent = window ? window->gobj() : nullptr;
  // The chooser's parent is looked up when it opens; the window outlives the dialog over it.
  auto files = std::make_unique<GtkFileDialogs>([parent] { return parent; });
  std::optional<RecipeImport> result =
      co_await showRecipeImageImport(from, *files, Clock::system());
  co_return result;
}

}  // namespace pelmora
