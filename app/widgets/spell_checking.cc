// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/spell_checking.h"

#include <gspell/gspell.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/radiomenuitem.h>
#include <gtkmm/separatormenuitem.h>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "app/l10n/app_language.h"
#include "app/widgets/kit/control_name.h"

namespace pelmora {
namespace {

// The dictionary each interface language checks with; the languages without one here are
// written without spaces between words or have no dictionary in the distribution.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kDictionaries = {{
    {"de", "de_DE"},
    {"en", "en_US"},
    {"da", "da_DK"},
    {"es", "es_ES"},
    {"fr", "fr_FR"},
    {"it", "it_IT"},
    {"nb", "nb_NO"},
    {"nl", "nl_NL"},
    {"pl", "pl_PL"},
    {"pt-BR", "pt_BR"},
    {"sv", "sv_SE"},
}};

const GspellLanguage* lookup(std::string_view dictionary) {
  return gspell_language_lookup(std::string(dictionary).c_str());
}

}  // namespace

std::optional<std::string> SpellChecking::dictionaryFor(std::string_view code) {
  for (const auto& [language, dictionary] : kDictionaries) {
    if (language == code && lookup(dictionary)) return std::string(dictionary);
  }
  return std::nullopt;
}

std::vector<std::string> SpellChecking::availableLanguages() {
  std::vector<std::string> codes;
  for (const AppLanguage& language : kAppLanguages) {
    if (dictionaryFor(language.code)) codes.emplace_back(language.code);
  }
  return codes;
}

GspellChecker* SpellChecking::sharedChecker(const std::optional<std::string>& dictionary) {
  // Kept until the process ends: the main thread owns them, and a dictionary loaded once is
  // never loaded again.
  static std::map<std::string, GspellChecker*> checkers;
  const std::string key = dictionary.value_or(std::string());
  auto found = checkers.find(key);
  if (found == checkers.end()) {
    found =
        checkers.emplace(key, gspell_checker_new(dictionary ? lookup(*dictionary) : nullptr)).first;
  } else if (dictionary && gspell_checker_get_language(found->second) != lookup(*dictionary)) {
    // A field's own language menu (the document's) switched the shared checker meanwhile.
    gspell_checker_set_language(found->second, lookup(*dictionary));
  }
  return GSPELL_CHECKER(g_object_ref(found->second));
}

SpellChecking::SpellChecking(const WindowLanguage& language) : _language(language) {
  const std::optional<std::string> dictionary = dictionaryFor(language.code());
  _checker = sharedChecker(dictionary);
  _active = dictionary.has_value();
}

void SpellChecking::_use(const std::optional<std::string>& dictionary) {
  GspellChecker* checker = sharedChecker(dictionary);
  for (Gtk::Entry* entry : _entries) {
    gspell_entry_buffer_set_spell_checker(
        gspell_entry_buffer_get_from_gtk_entry_buffer(gtk_entry_get_buffer(entry->gobj())),
        checker);
  }
  for (Gtk::TextView* view : _views) {
    gspell_text_buffer_set_spell_checker(
        gspell_text_buffer_get_from_gtk_text_buffer(view->get_buffer()->gobj()), checker);
  }
  g_object_unref(_checker);
  _checker = checker;
}

SpellChecking::~SpellChecking() {
  for (Gtk::Entry* entry : _entries) {
    g_object_weak_unref(G_OBJECT(entry->gobj()), &SpellChecking::_forget, this);
  }
  for (Gtk::TextView* view : _views) {
    g_object_weak_unref(G_OBJECT(view->gobj()), &SpellChecking::_forget, this);
  }
  g_object_unref(_checker);
}

void SpellChecking::_forget(gpointer self, GObject* gone) {
  auto* spelling = static_cast<SpellChecking*>(self);
  std::erase_if(spelling->_entries, [gone](Gtk::Entry* e) { return G_OBJECT(e->gobj()) == gone; });
  std::erase_if(spelling->_views, [gone](Gtk::TextView* v) { return G_OBJECT(v->gobj()) == gone; });
}

void SpellChecking::setWindowLanguage(const WindowLanguage& language) {
  _language = language;
  const std::optional<std::string> dictionary = dictionaryFor(language.code());
  _active = dictionary.has_value();
  if (dictionary) _use(dictionary);
  _apply();
}

bool SpellChecking::chooseLanguage(std::string_view code) {
  const std::optional<std::string> dictionary = dictionaryFor(code);
  if (!dictionary) return false;
  _use(dictionary);
  _active = true;
  _apply();
  return true;
}

std::optional<std::string> SpellChecking::dictionary() const {
  if (!_active) return std::nullopt;
  const GspellLanguage* language = gspell_checker_get_language(_checker);
  if (!language) return std::nullopt;
  return std::string(gspell_language_get_code(language));
}

void SpellChecking::attach(Gtk::Entry& entry) {
  if (std::find(_entries.begin(), _entries.end(), &entry) != _entries.end()) return;
  GspellEntryBuffer* buffer =
      gspell_entry_buffer_get_from_gtk_entry_buffer(gtk_entry_get_buffer(entry.gobj()));
  gspell_entry_buffer_set_spell_checker(buffer, _checker);
  _entries.push_back(&entry);
  g_object_weak_ref(G_OBJECT(entry.gobj()), &SpellChecking::_forget, this);
  entry.signal_populate_popup().connect([this](Gtk::Menu* menu) { _populate(menu); });
  gspell_entry_set_inline_spell_checking(gspell_entry_get_from_gtk_entry(entry.gobj()), _active);
}

void SpellChecking::attach(Gtk::TextView& view) {
  // The body views outlive the layouts that show them, and are attached once.
  if (std::find(_views.begin(), _views.end(), &view) != _views.end()) return;
  GspellTextBuffer* buffer = gspell_text_buffer_get_from_gtk_text_buffer(view.get_buffer()->gobj());
  gspell_text_buffer_set_spell_checker(buffer, _checker);
  _views.push_back(&view);
  g_object_weak_ref(G_OBJECT(view.gobj()), &SpellChecking::_forget, this);
  GspellTextView* spelling = gspell_text_view_get_from_gtk_text_view(view.gobj());
  // The language submenu below names the languages in their own words, as the settings do.
  gspell_text_view_set_enable_language_menu(spelling, FALSE);
  view.signal_populate_popup().connect([this](Gtk::Widget* popup) {
    if (auto* menu = dynamic_cast<Gtk::Menu*>(popup)) _populate(menu);
  });
  gspell_text_view_set_inline_spell_checking(spelling, _active);
}

void SpellChecking::_apply() {
  for (Gtk::Entry* entry : _entries) {
    gspell_entry_set_inline_spell_checking(gspell_entry_get_from_gtk_entry(entry->gobj()), _active);
  }
  for (Gtk::TextView* view : _views) {
    gspell_text_view_set_inline_spell_checking(
        gspell_text_view_get_from_gtk_text_view(view->gobj()), _active);
  }
}

void SpellChecking::_populate(Gtk::Menu* menu) {
  const std::vector<std::string> codes = availableLanguages();
  if (!menu || codes.empty()) return;
  const std::optional<std::string> current = dictionary();
  auto* submenu = Gtk::make_managed<Gtk::Menu>();
  Gtk::RadioMenuItem::Group group;
  for (const AppLanguage& language : kAppLanguages) {
    if (std::find(codes.begin(), codes.end(), language.code) == codes.end()) continue;
    auto* item = Gtk::make_managed<Gtk::RadioMenuItem>(group, std::string(language.name));
    nameControl(*item, "spelling-" + std::string(language.code));
    item->set_active(current && current == dictionaryFor(language.code));
    const std::string code(language.code);
    item->signal_activate().connect([this, item, code] {
      if (item->get_active()) chooseLanguage(code);
    });
    submenu->append(*item);
  }
  auto* languages = Gtk::make_managed<Gtk::MenuItem>(_language.tr("Spelling language"));
  nameControl(*languages, "spelling-language");
  languages->set_submenu(*submenu);
  menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
  menu->append(*languages);
  menu->show_all();
}

}  // namespace pelmora
