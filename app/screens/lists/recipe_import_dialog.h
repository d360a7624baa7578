// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <memory>
#include <optional>
#include <string>

#include "app/config/window_language.h"
#include "app/services/journal_image.h"
#include "app/services/recipe_text.h"
#include "toolkit/clock.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/platform_services.h"
#include "toolkit/task.h"

namespace pelmora {

// What an import hands the entry editor: the recipe read from the text and, where a picture was
// recognised, that picture (never on this platform, which has no text recognition).
struct RecipeImport {
  RecipeText recipe;
  std::optional<JournalImage> picture;
};

// The dialog "Import recipe": "Choose text file" lets the user pick a UTF-8 ".txt" file (up to
// 200 KB), which is read and parsed off the main loop; the dialog then closes with the recipe.
// A blank file shows "No readable text found. Try a clearer image.", any other failure "The
// text file could not be read. Choose a UTF-8 TXT file up to 200 KB.", and the user may choose
// again. Without text recognition there is no "Choose image". Named "recipe-import-dialog";
// "recipe-import-text" and "recipe-import-cancel". `files` and `clock` must outlive the dialog.
// Main thread only.
class RecipeImageImportDialog : public Gtk::Dialog {
 public:
  RecipeImageImportDialog(const WindowLanguage& language, FileDialogs& files, Clock& clock);
  ~RecipeImageImportDialog() override;

  // Runs until "Cancel" (none) or a recipe was read.
  Task<std::optional<RecipeImport>> run();

  bool busy() const { return _busy; }
  bool recognizing() const { return _recognizing; }
  bool noText() const { return _noText; }
  bool failed() const { return _failed; }

 private:
  Task<void> _import();
  void _update();

  WindowLanguage _language;
  FileDialogs& _files;
  Clock& _clock;
  bool _busy = false;
  bool _recognizing = false;
  bool _noText = false;
  bool _failed = false;
  bool _fromText = false;
  std::optional<RecipeImport> _result;
  Gtk::Label _intro;
  Gtk::ProgressBar _progress;
  Gtk::Label _progressText;
  Gtk::Label _message;
  Gtk::Button* _choose = nullptr;
  std::unique_ptr<Timer> _pulse;
  LifetimeGuard _lifetime;
};

// Shows the import dialog over the window of `from` and gives the recipe, or none. The
// overload without `files` uses the desktop's file chooser over that window and the system
// clock.
Task<std::optional<RecipeImport>> showRecipeImageImport(Gtk::Widget& from);
Task<std::optional<RecipeImport>> showRecipeImageImport(Gtk::Widget& from, FileDialogs& files,
                                                        Clock& clock);

}  // namespace pelmora
