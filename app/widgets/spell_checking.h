// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/entry.h>
#include <gtkmm/menu.h>
#include <gtkmm/textview.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/window_language.h"

typedef struct _GspellChecker GspellChecker;

namespace pelmora {

// Spell checking for the text fields of one editor: misspelt words are underlined as the user
// types, the context menu offers suggestions and a "Spelling language" submenu with every
// interface language that has a dictionary here. One checker serves every field, so choosing a
// language in one field's menu changes it for all of them; the checkers themselves are shared
// by every editor of the process, one per dictionary. The checker starts in the window's
// language; a window language without a dictionary (Japanese, Korean, Chinese) starts with no
// checking until the user picks one. Nothing is ever changed in the text without the user
// choosing a suggestion. Main thread only.
class SpellChecking {
 public:
  explicit SpellChecking(const WindowLanguage& language);
  ~SpellChecking();
  SpellChecking(const SpellChecking&) = delete;
  SpellChecking& operator=(const SpellChecking&) = delete;

  // Follows the window's language again (the language menu's choice is forgotten).
  void setWindowLanguage(const WindowLanguage& language);

  void attach(Gtk::Entry& entry);
  void attach(Gtk::TextView& view);

  // The dictionary code in use ("de_DE"), or none while nothing is checked.
  std::optional<std::string> dictionary() const;
  // Switches to the dictionary of the interface language `code` (as the language menu does);
  // false when there is none here.
  bool chooseLanguage(std::string_view code);

  // The interface language codes that have a dictionary on this system, in table order.
  static std::vector<std::string> availableLanguages();
  // The dictionary code for an interface language code, or none.
  static std::optional<std::string> dictionaryFor(std::string_view code);
  // A new reference to the one checker of `dictionary` (a code such as "de_DE"; none: the
  // desktop's default). Loading a dictionary takes about 45 ms, so each is loaded once per
  // process and shared by every field that checks in it.
  static GspellChecker* sharedChecker(const std::optional<std::string>& dictionary);

 private:
  static void _forget(gpointer self, GObject* gone);
  void _populate(Gtk::Menu* menu);
  void _apply();
  void _use(const std::optional<std::string>& dictionary);

  WindowLanguage _language;
  GspellChecker* _checker = nullptr;
  bool _active = false;
  std::vector<Gtk::Entry*> _entries;
  std::vector<Gtk::TextView*> _views;
};

}  // namespace pelmora
