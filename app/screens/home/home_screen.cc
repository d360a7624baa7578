// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/home/home_screen.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/settings.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>

#include "app/l10n/pelmora_strings.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "app/services/sync_status.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/dialogs.h"
#include "app/widgets/kit/style_class.h"
#include "app/widgets/kit/text_style.h"

namespace pelmora {
namespace {

constexpr int kWideFrom = 960;
constexpr int kLowerBlockFrom = 650;
constexpr int kMenuBelow = 600;
constexpr int kLargeMarkFrom = 700;
constexpr int kMargin = 24;

bool preference(const NotesController& controller, std::string_view name) {
  const Value* value = controller.devicePreferences().find(name);
  const bool* flag = value ? value->ifBool() : nullptr;
  return flag && *flag;
}

// The desktop's text scale: 1 at the standard 96 dots per inch.
double textScaleOf() {
  auto settings = Gtk::Settings::get_default();
  int dpi = 0;
  if (settings) settings->get_property("gtk-xft-dpi", dpi);
  return dpi > 0 ? dpi / 1024.0 / 96.0 : 1.0;
}

Task<void> store(NotesController& controller, std::string name, Value value,
                 std::function<void(bool)> done) {
  const bool stored = co_await controller.setPreference(std::move(name), std::move(value));
  done(stored);
}

Task<void> retry(NotesController& controller) {
  if (controller.ready()) {
    co_await controller.sync(false);
  } else {
    co_await controller.initialize();
  }
}

}  // namespace

HomeScreen::HomeScreen(PelmoraApp& app) : _app(app), _grid(app) {
  nameControl(*this, "home-screen");
  NotesController& controller = app.controller();
  _filters.section = controller.lastSection();
  _textScale = textScaleOf();
  _grid.setTextScale(_textScale);

  _buildPanel();
  _buildTopBar();
  _buildBanners();
  _buildControls();
  _buildEmptyState();

  _main.set_hexpand(true);
  _main.pack_start(_grid, Gtk::PACK_EXPAND_WIDGET);
  _main.pack_start(_empty, Gtk::PACK_EXPAND_WIDGET);
  _body.pack_start(_panelScroll, Gtk::PACK_SHRINK);
  _body.pack_start(_main, Gtk::PACK_EXPAND_WIDGET);
  add(_body);

  const std::string newEntryLabel = app.language().tr("New entry");
  nameControl(_newEntry, "new-entry", newEntryLabel);
  _newEntry.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  _newEntry.set_always_show_image(true);
  _newEntry.set_label(newEntryLabel);
  _newEntry.get_style_context()->add_class("filled");
  _newEntry.get_style_context()->add_class("floating-action");
  _newEntry.set_halign(Gtk::ALIGN_END);
  _newEntry.set_valign(Gtk::ALIGN_END);
  _newEntry.set_margin_end(kMargin);
  _newEntry.set_margin_bottom(kMargin);
  _newEntry.set_no_show_all(true);
  _newEntry.signal_clicked().connect([this] { newEntry(); });
  add_overlay(_newEntry);

  _grid.signalOpen().connect([this](const HomeEntry& entry) { openEntry(entry); });
  // Every keystroke filters at once: the listing keeps what filtering needs, so there is no
  // reason for a search entry's delay.
  _search.signal_changed().connect([this] {
    _filters.query = _search.get_text();
    _applyFilters();
  });
  // Escape empties a search; on an empty field it is left to the window.
  _search.signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape || _search.get_text().empty()) return false;
        _search.set_text("");
        return true;
      },
      false);

  show_all_children();
  // Covered by another screen (the settings, an editor), the list catches up when it is shown
  // again: listing a large notebook that nobody sees would hold up the screen on top.
  _dataListener = controller.dataListeners().add([this] {
    if (_onTop()) {
      _rebuild();
    } else {
      _stale = true;
    }
  });
  _stackListener = app.stack().observeRemoved([this](const Gtk::Widget*) {
    if (_stale && _onTop()) {
      _stale = false;
      _rebuild();
    }
  });
  _controllerListener = controller.addListener([this] { _updateProgressLine(); });
  _rebuild();
  _updateProgressLine();
}

HomeScreen::~HomeScreen() {
  _keyConnection.disconnect();
  _layoutIdle.disconnect();
  _dataListener.reset();
  _stackListener.reset();
  _controllerListener.reset();
}

// --- construction --------------------------------------------------------------------------

void HomeScreen::_buildPanel() {
  const WindowLanguage& language = _app.language();
  nameControl(_panelScroll, "navigation-panel");
  // The keyboard goes to the rows; the scrolling areas of the screen are no stops of their own.
  _panelScroll.set_can_focus(false);
  _panelScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  const int width = std::clamp(static_cast<int>(16 * _textScale * 280 / 16), 280, 360);
  _panelScroll.set_size_request(width, -1);
  _panelScroll.get_style_context()->add_class("navigation-panel");
  _panel.set_margin_start(16);
  _panel.set_margin_end(16);
  _panel.set_margin_top(20);
  _panel.set_margin_bottom(20);
  _panelHeading.set_text(language.tr("SPACE FOR YOUR THOUGHTS"));
  _panelHeading.set_xalign(0);
  _panelHeading.set_margin_start(12);
  _panelHeading.set_margin_bottom(8);
  _panelHeading.get_style_context()->add_class("dim-label");
  styleText(_panelHeading, TextStyle::Overline);
  _panel.pack_start(_panelHeading, Gtk::PACK_SHRINK);
  _panel.pack_start(_panelRows, Gtk::PACK_SHRINK);

  nameControl(_panelLower, "panel-lower-block");
  _panelLower.set_margin_top(24);
  _panelLower.set_margin_start(12);
  _plant.set_from_icon_name("emoji-nature-symbolic", Gtk::ICON_SIZE_DND);
  hideFromScreenReaders(_plant);
  _plant.set_halign(Gtk::ALIGN_START);
  _panelLine.set_text(language.tr("A good place for\nyour next thought."));
  _panelLine.set_xalign(0);
  _panelLine.set_line_wrap(true);
  nameControl(_connectionLabel, "storage-connection");
  _connectionLabel.set_xalign(0);
  _connectionLabel.set_line_wrap(true);
  _connectionLabel.get_style_context()->add_class("dim-label");
  styleText(_connectionLabel, TextStyle::Caption);
  _panelLower.pack_start(_plant, Gtk::PACK_SHRINK);
  _panelLower.pack_start(_panelLine, Gtk::PACK_SHRINK);
  _panelLower.pack_start(_connectionLabel, Gtk::PACK_SHRINK);
  _panel.pack_start(_panelLower, Gtk::PACK_SHRINK);
  _panelScroll.add(_panel);
}

void HomeScreen::_buildTopBar() {
  NotesController& controller = _app.controller();
  _topBar.get_style_context()->add_class("top-bar");
  _topBar.pack_start(_brand, Gtk::PACK_EXPAND_WIDGET);
  _brand.set_halign(Gtk::ALIGN_START);
  _syncButton = std::make_unique<SyncButton>(controller, _app.language(), _app.clock());
  // The button announces itself; the screen gives it the identifier it is known by here.
  nameControl(*_syncButton, "sync");
  _syncButton->set_valign(Gtk::ALIGN_CENTER);
  _syncButton->set_no_show_all(true);
  _topBar.pack_start(*_syncButton, Gtk::PACK_SHRINK);
  const std::string settings = _app.language().tr("Settings");
  nameControl(_settings, "settings", settings);
  _settings.set_tooltip_text(settings);
  _settings.set_image_from_icon_name("preferences-system-symbolic", Gtk::ICON_SIZE_BUTTON);
  _settings.get_style_context()->add_class("flat");
  _settings.set_valign(Gtk::ALIGN_CENTER);
  _settings.signal_clicked().connect([this] { _openSettings(); });
  _topBar.pack_start(_settings, Gtk::PACK_SHRINK);
  _main.pack_start(_topBar, Gtk::PACK_SHRINK);

  _progressView =
      std::make_unique<SyncProgressView>(controller, _app.language(), _app.clock(), true);
  _progressSlot.set_no_show_all(true);
  _progressSlot.pack_start(*_progressView, Gtk::PACK_SHRINK);
  _progressView->show();
  _progressSlot.set_margin_start(16);
  _progressSlot.set_margin_end(16);
  _main.pack_start(_progressSlot, Gtk::PACK_SHRINK);

  _syncStatus =
      std::make_unique<SyncStatus>(controller, _app.language(), _app.clock(), false, false);
  _syncStatus->set_margin_start(kMargin);
  _syncStatus->set_margin_end(kMargin);
  _syncStatus->set_margin_top(6);
  _main.pack_start(*_syncStatus, Gtk::PACK_SHRINK);

  nameControl(_busyLine, "busy-line");
  _busyLine.set_size_request(-1, 2);
  _busyLine.set_pulse_step(0.1);
  _busyLine.set_no_show_all(true);
  _main.pack_start(_busyLine, Gtk::PACK_SHRINK);
}

void HomeScreen::_buildBanners() {
  const WindowLanguage& language = _app.language();
  auto banner = [](Gtk::Box& box, Gtk::Label& text, const char* id) {
    nameControl(box, id);
    box.get_style_context()->add_class("card");
    box.get_style_context()->add_class("banner");
    box.set_margin_start(kMargin);
    box.set_margin_end(kMargin);
    box.set_margin_top(12);
    box.set_no_show_all(true);
    text.set_xalign(0);
    text.set_line_wrap(true);
    text.set_hexpand(true);
    box.pack_start(text, Gtk::PACK_EXPAND_WIDGET);
    text.show();
  };
  banner(_errorBanner, _errorText, "error-banner");
  _errorText.set_text(
      language.tr("Storage could not be processed. Your existing data is preserved."));
  const std::string details = language.tr("Details");
  nameControl(_errorDetails, "error-details", details);
  _errorDetails.set_label(details);
  _errorDetails.get_style_context()->add_class("flat");
  _errorDetails.set_valign(Gtk::ALIGN_CENTER);
  _errorDetails.signal_clicked().connect([this] { detach(_showDetails()); });
  const std::string retry = language.tr("Retry");
  nameControl(_errorRetry, "error-retry", retry);
  _errorRetry.set_label(retry);
  _errorRetry.set_valign(Gtk::ALIGN_CENTER);
  _errorRetry.signal_clicked().connect([this] { _retry(); });
  _errorBanner.pack_start(_errorDetails, Gtk::PACK_SHRINK);
  _errorBanner.pack_start(_errorRetry, Gtk::PACK_SHRINK);
  _errorDetails.show();
  _errorRetry.show();
  _main.pack_start(_errorBanner, Gtk::PACK_SHRINK);

  banner(_conflictBanner, _conflictText, "conflict-banner");
  const std::string review = language.tr("Review");
  nameControl(_conflictReview, "conflict-review", review);
  _conflictReview.set_label(review);
  _conflictReview.set_valign(Gtk::ALIGN_CENTER);
  _conflictReview.signal_clicked().connect(
      [this] { _app.editors().openConflicts(_app.controller()); });
  _conflictBanner.pack_start(_conflictReview, Gtk::PACK_SHRINK);
  _conflictReview.show();
  _main.pack_start(_conflictBanner, Gtk::PACK_SHRINK);
}

void HomeScreen::_buildControls() {
  const WindowLanguage& language = _app.language();
  _controls.set_margin_start(kMargin);
  _controls.set_margin_end(kMargin);
  _controls.set_margin_top(16);
  _controls.set_margin_bottom(4);

  nameControl(_heading, "heading");
  _heading.set_xalign(0);
  _heading.set_line_wrap(true);
  styleText(_heading, TextStyle::Display);
  _heading.set_no_show_all(true);
  nameControl(_tagline, "tagline");
  _tagline.set_xalign(0);
  _tagline.set_text(language.tr("Capture. Organize. Think ahead."));
  _tagline.get_style_context()->add_class("dim-label");
  _tagline.set_no_show_all(true);
  _controls.pack_start(_heading, Gtk::PACK_SHRINK);
  _controls.pack_start(_tagline, Gtk::PACK_SHRINK);

  nameControl(_chipScroll, "section-chips");
  _chipScroll.set_can_focus(false);
  _chipScroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  _chipScroll.get_style_context()->add_class("chip-row");
  _chipScroll.set_no_show_all(true);
  _chipScroll.add(_chips);
  _chips.show();
  _chips.set_margin_bottom(4);
  _controls.pack_start(_chipScroll, Gtk::PACK_SHRINK);

  _menuRow.set_no_show_all(true);
  const std::string category = language.tr("Category");
  _menuLabel.set_text(category);
  _menuLabel.set_xalign(0);
  _menuLabel.get_style_context()->add_class("dim-label");
  nameControl(_menu, "category", category);
  _menu.signal_changed().connect([this] {
    if (_updating) return;
    const Glib::ustring id = _menu.get_active_id();
    if (!id.empty() && id != _filters.section) detach(chooseSection(id));
  });
  _menuRow.pack_start(_menuLabel, Gtk::PACK_SHRINK);
  _menuRow.pack_start(_menu, Gtk::PACK_SHRINK);
  _menuLabel.show();
  _menu.show();
  _controls.pack_start(_menuRow, Gtk::PACK_SHRINK);

  const std::string hint = language.tr("Search notes, content or tags …");
  nameControl(_search, "search", hint);
  _search.set_placeholder_text(hint);
  _search.set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  hideIconsFromScreenReaders(_search);
  _search.set_hexpand(true);
  _controls.pack_start(_search, Gtk::PACK_SHRINK);

  const std::string completed = language.tr("Show completed tasks");
  nameControl(_showCompleted, "show-completed", completed);
  _showCompleted.set_label(completed);
  _showCompleted.set_no_show_all(true);
  // As wide as its text, so that its focus ring and its click target are too.
  _showCompleted.set_halign(Gtk::ALIGN_START);
  _showCompleted.signal_toggled().connect([this] { _toggleShowCompleted(); });
  _controls.pack_start(_showCompleted, Gtk::PACK_SHRINK);

  nameControl(_filterScroll, "filter-chips");
  _filterScroll.set_can_focus(false);
  _filterScroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  _filterScroll.get_style_context()->add_class("chip-row");
  _filterScroll.set_no_show_all(true);
  _filterScroll.add(_filterChips);
  _filterChips.show();
  _controls.pack_start(_filterScroll, Gtk::PACK_SHRINK);
  _main.pack_start(_controls, Gtk::PACK_SHRINK);
}

void HomeScreen::_buildEmptyState() {
  const WindowLanguage& language = _app.language();
  nameControl(_empty, "empty-state");
  _empty.set_valign(Gtk::ALIGN_CENTER);
  _empty.set_halign(Gtk::ALIGN_CENTER);
  _empty.set_margin_start(kMargin);
  _empty.set_margin_end(kMargin);
  _empty.set_margin_bottom(kMargin);
  _empty.set_no_show_all(true);
  _emptyMark.set_no_show_all(true);
  nameControl(_emptyTitle, "empty-title");
  _emptyTitle.set_justify(Gtk::JUSTIFY_CENTER);
  _emptyTitle.set_line_wrap(true);
  styleText(_emptyTitle, TextStyle::Headline);
  _emptyLine.set_text(
      language.tr("Capture thoughts and everyday life.\nAt your pace, in your own storage."));
  _emptyLine.set_justify(Gtk::JUSTIFY_CENTER);
  _emptyLine.set_line_wrap(true);
  _emptyLine.get_style_context()->add_class("dim-label");
  const std::string create = language.tr("Create your first entry");
  nameControl(_createFirst, "create-first-entry", create);
  _createFirst.set_label(create);
  _createFirst.get_style_context()->add_class("filled");
  _createFirst.set_halign(Gtk::ALIGN_CENTER);
  _createFirst.set_margin_top(8);
  _createFirst.signal_clicked().connect([this] { newEntry(); });
  _empty.pack_start(_emptyMark, Gtk::PACK_SHRINK);
  _empty.pack_start(_emptyTitle, Gtk::PACK_SHRINK);
  _empty.pack_start(_emptyLine, Gtk::PACK_SHRINK);
  _empty.pack_start(_createFirst, Gtk::PACK_SHRINK);
  _emptyTitle.show();
  _emptyLine.show();
  _createFirst.show();
}

// --- state ---------------------------------------------------------------------------------

void HomeScreen::_rebuild() {
  NotesController& controller = _app.controller();
  const Notebook& notebook = controller.notebook();
  std::vector<std::string> visible = controller.visibleSections();
  const bool showCompleted = preference(controller, "showCompleted");
  const RevisionPtr last = notebook.revisions().empty() ? nullptr : notebook.revisions().back();
  // Notebooks only grow by revisions, and the listing holds on to the last one it saw, so an
  // equal count and the same last revision mean the same entries.
  if (notebook.revisionCount() != _listedRevisions || last != _listedLast ||
      visible != _listedSections || showCompleted != _listedShowCompleted) {
    _listing.update(notebook, visible, showCompleted);
    _listedRevisions = notebook.revisionCount();
    _listedLast = last;
    _listedSections = visible;
    _listedShowCompleted = showCompleted;
  }
  _filters = _listing.settle(std::move(_filters));

  std::vector<std::string> sections = {"all"};
  sections.insert(sections.end(), visible.begin(), visible.end());
  if (sections != _sections) {
    _sections = std::move(sections);
    _rebuildSections();
  }

  const bool busy = controller.busy();
  const bool ready = controller.ready();
  _updating = true;
  _showCompleted.set_active(showCompleted);
  _updating = false;
  _showCompleted.set_sensitive(!busy);
  for (Gtk::Button* button : _rowButtons) button->set_sensitive(!busy);
  for (Gtk::Button* button : _chipButtons) button->set_sensitive(!busy);
  _menu.set_sensitive(!busy);

  const WindowLanguage& language = _app.language();
  const bool connected = controller.connection() != nullptr;
  _syncButton->set_visible(connected);
  _progressSlot.set_visible(connected);
  _connectionLabel.set_text(storageConnectionLabel(language.code(), controller));

  _errorBanner.set_visible(controller.error().has_value());
  _errorRetry.set_sensitive(!busy);
  const std::size_t conflicts = notebook.conflicts().size();
  _conflictBanner.set_visible(conflicts > 0);
  _conflictText.set_text(language.trn("{count} conflict – all versions are preserved.",
                                      "{count} conflicts – all versions are preserved.",
                                      conflicts));

  _newEntry.set_visible(!_listing.visible().empty());
  _newEntry.set_sensitive(ready && !busy);
  _createFirst.set_sensitive(ready && !busy);
  _grid.setBusy(busy);
  _showSection();
}

void HomeScreen::_rebuildSections() {
  const WindowLanguage& language = _app.language();
  for (Gtk::Widget* child : _panelRows.get_children()) _panelRows.remove(*child), delete child;
  for (Gtk::Widget* child : _chips.get_children()) _chips.remove(*child), delete child;
  _rowButtons.clear();
  _rowCounts.clear();
  _chipButtons.clear();
  _updating = true;
  _menu.remove_all();
  // Radio buttons drawn as buttons: screen readers hear which section is chosen.
  Gtk::RadioButton::Group rows;
  Gtk::RadioButton::Group chips;
  auto choose = [this](Gtk::RadioButton& button, const std::string& section) {
    button.set_mode(false);
    button.signal_toggled().connect([this, &button, section] {
      if (!_updating && button.get_active()) detach(chooseSection(section));
    });
  };
  for (const std::string& section : _sections) {
    const bool all = section == "all";
    const std::string label = all ? language.tr("All entries") : language.sectionLabel(section);
    const std::string icon =
        all ? "view-grid-symbolic" : std::string(PelmoraStrings::sectionIconName(section));

    auto* row = Gtk::make_managed<Gtk::RadioButton>(rows);
    nameControl(*row, "section-" + section, label);
    row->get_style_context()->add_class("flat");
    row->get_style_context()->add_class("navigation-row");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    auto* text = Gtk::make_managed<Gtk::Label>(label);
    text->set_xalign(0);
    text->set_ellipsize(Pango::ELLIPSIZE_END);
    auto* count = Gtk::make_managed<Gtk::Label>();
    nameControl(*count, "section-count");
    count->get_style_context()->add_class("dim-label");
    content->pack_start(*image, Gtk::PACK_SHRINK);
    content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    content->pack_start(*count, Gtk::PACK_SHRINK);
    row->add(*content);
    choose(*row, section);
    row->show_all();
    _panelRows.pack_start(*row, Gtk::PACK_SHRINK);
    _rowButtons.push_back(row);
    _rowCounts.push_back(count);

    const std::string chipLabel = all ? language.tr("All") : label;
    auto* chip = Gtk::make_managed<Gtk::RadioButton>(chips, chipLabel);
    nameControl(*chip, "section-" + section, chipLabel);
    chip->get_style_context()->add_class("chip");
    choose(*chip, section);
    chip->show();
    _chips.pack_start(*chip, Gtk::PACK_SHRINK);
    _chipButtons.push_back(chip);

    _menu.append(section, chipLabel);
  }
  _updating = false;
}

void HomeScreen::_rebuildFilterChips() {
  const WindowLanguage& language = _app.language();
  const std::vector<std::string> tags =
      _filters.section == "recipe" ? _listing.recipeTags() : std::vector<std::string>{};
  const std::vector<std::string> subjects =
      _filters.section == "homework" ? _listing.homeworkSubjects() : std::vector<std::string>{};
  for (Gtk::Widget* child : _filterChips.get_children()) _filterChips.remove(*child), delete child;

  auto chip = [this](const std::string& label, const std::string& id, bool selected,
                     std::function<void()> toggle) {
    // A toggle, so that screen readers hear whether the filter is on.
    auto* button = Gtk::make_managed<Gtk::ToggleButton>(label);
    nameControl(*button, id, label);
    button->get_style_context()->add_class("chip");
    setStyleClass(*button, "filled", selected);
    button->set_active(selected);
    button->signal_toggled().connect(std::move(toggle));
    button->show();
    _filterChips.pack_start(*button, Gtk::PACK_SHRINK);
    return button;
  };
  if (_filters.section == "recipe") {
    auto* favorites =
        chip(language.tr("Favorites"), "filter-favorites", _filters.favoritesOnly, [this] {
          _filters.favoritesOnly = !_filters.favoritesOnly;
          _showSection();
        });
    favorites->set_image_from_icon_name(
        _filters.favoritesOnly ? "starred-symbolic" : "non-starred-symbolic",
        Gtk::ICON_SIZE_BUTTON);
    favorites->set_always_show_image(true);
    for (const std::string& tag : tags) {
      chip("#" + tag, "filter-tag-" + tag, _filters.tagFilter == tag, [this, tag] {
        _filters.tagFilter =
            _filters.tagFilter == tag ? std::nullopt : std::optional<std::string>(tag);
        _showSection();
      });
    }
  }
  for (const std::string& subject : subjects) {
    chip(subject, "filter-subject-" + subject, _filters.subjectFilter == subject, [this, subject] {
      _filters.subjectFilter =
          _filters.subjectFilter == subject ? std::nullopt : std::optional<std::string>(subject);
      _showSection();
    });
  }
  _filterScroll.set_visible(_filters.section == "recipe" || !subjects.empty());
}

void HomeScreen::_showSection() {
  const WindowLanguage& language = _app.language();
  _updating = true;
  for (std::size_t i = 0; i < _sections.size(); ++i) {
    const bool chosen = _sections[i] == _filters.section;
    setStyleClass(*_rowButtons[i], "filled", chosen);
    setStyleClass(*_rowButtons[i], "flat", !chosen);
    setStyleClass(*_chipButtons[i], "filled", chosen);
    if (chosen) {
      _rowButtons[i]->set_active(true);
      _chipButtons[i]->set_active(true);
    }
    const std::string count = std::to_string(_listing.count(_sections[i]));
    _rowCounts[i]->set_text(count);
    // The row shows the count beside the name; the chip does not, but says it as well.
    const std::string entries = language.tr("Entries: {count}", {{"count", count}});
    atk_object_set_description(_rowButtons[i]->get_accessible()->gobj(), entries.c_str());
    atk_object_set_description(_chipButtons[i]->get_accessible()->gobj(), entries.c_str());
  }
  _menu.set_active_id(_filters.section);
  _updating = false;

  const bool noEntries = _listing.visible().empty();
  _heading.set_text(_filters.section == "all" ? language.tr("Everything in one place.")
                                              : language.sectionLabel(_filters.section));
  _heading.set_visible(_chooser == Chooser::Panel || noEntries);
  _tagline.set_visible(noEntries);
  const std::string& section = _filters.section;
  _showCompleted.set_visible(section == "all" || section == "task" || section == "homework");
  _rebuildFilterChips();
  _applyFilters();
}

void HomeScreen::_applyFilters() {
  const WindowLanguage& language = _app.language();
  std::vector<HomeEntry> shown = _listing.shown(_filters);
  const bool empty = shown.empty();
  _grid.setEntries(std::move(shown));
  _grid.set_visible(!empty);
  _empty.set_visible(empty);
  _emptyMark.set_visible(_height >= kLargeMarkFrom);
  _emptyTitle.set_text(_filters.query.empty() ? language.tr("Your next idea starts here.")
                                              : language.tr("No matching entries."));
  // A search that finds nothing is no reason to start a first entry.
  _createFirst.set_visible(_filters.query.empty());
}

void HomeScreen::_updateProgressLine() {
  const NotesController& controller = _app.controller();
  const bool shown = controller.busy() && !controller.syncProgress();
  _busyLine.set_visible(shown);
  if (!shown) {
    _busyPulse.reset();
  } else if (!_busyPulse) {
    _busyLine.pulse();
    _busyPulse = _app.clock().startTimer(
        SyncProgressView::pulseInterval, [this] { _busyLine.pulse(); }, true);
  }
}

// --- layout --------------------------------------------------------------------------------

HomeScreen::Chooser HomeScreen::chooserFor(int width, int height) {
  if (width >= kWideFrom) return Chooser::Panel;
  if (width < kMenuBelow && height > width) return Chooser::Menu;
  return Chooser::Chips;
}

void HomeScreen::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Overlay::get_preferred_width_vfunc(minimum, natural);
  // The panel goes as soon as the screen is narrower than the wide layout, so it must not raise
  // the minimum: a window asked to become narrow would otherwise stop at the panel's width plus
  // the main column's and keep that width after the panel has gone.
  if (_panelScroll.get_visible()) {
    int panelMinimum = 0;
    int panelNatural = 0;
    _panelScroll.get_preferred_width(panelMinimum, panelNatural);
    minimum = std::max(0, minimum - panelMinimum);
  }
}

void HomeScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  if (allocation.get_width() == _width && allocation.get_height() == _height) return;
  _width = allocation.get_width();
  _height = allocation.get_height();
  // Showing and hiding parts while GTK hands out sizes would ask for another layout in the
  // middle of this one; the next round of the loop applies it.
  if (!_layoutIdle.connected()) {
    _layoutIdle = Glib::signal_idle().connect(
        [this] {
          _applyLayout();
          return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
  }
}

void HomeScreen::_applyLayout() {
  const Chooser chooser = chooserFor(_width, _height);
  const bool lowerBlock = _height >= kLowerBlockFrom;
  if (chooser != _chooser || _panelLower.get_visible() != lowerBlock ||
      _emptyMark.get_visible() != (_height >= kLargeMarkFrom)) {
    _chooser = chooser;
    _panelScroll.set_visible(chooser == Chooser::Panel);
    _panelLower.set_visible(lowerBlock);
    _chipScroll.set_visible(chooser == Chooser::Chips);
    _menuRow.set_visible(chooser == Chooser::Menu);
    _emptyMark.set_visible(_height >= kLargeMarkFrom);
    _heading.set_visible(chooser == Chooser::Panel || _listing.visible().empty());
  }
}

// --- actions -------------------------------------------------------------------------------

Task<void> HomeScreen::chooseSection(std::string section) {
  NotesController& controller = _app.controller();
  if (controller.busy() || section == _filters.section) {
    _showSection();
    co_return;
  }
  const LifetimeGuard::Token alive = _lifetime.token();
  std::string name = "lastSection";
  Value value(section);
  const bool stored = co_await controller.setPreference(std::move(name), std::move(value));
  if (!alive) co_return;
  if (stored) {
    _filters.section = section;
    _filters.tagFilter.reset();
    _filters.subjectFilter.reset();
    _filters.favoritesOnly = false;
  }
  // Either way the chooser shows the section in effect.
  _showSection();
}

void HomeScreen::newEntry() {
  NotesController& controller = _app.controller();
  if (!controller.ready() || controller.busy()) return;
  const std::string section = _filters.section == "all" ? "note" : _filters.section;
  detach(_app.editors().open(controller, nullptr, false, section));
}

void HomeScreen::openEntry(const HomeEntry& entry) {
  NotesController& controller = _app.controller();
  if (!controller.ready() || controller.busy()) return;
  if (entry.conflicted) {
    _app.editors().openConflicts(controller);
    return;
  }
  const std::string section = _filters.section == "all" ? "note" : _filters.section;
  detach(_app.editors().open(controller, entry.revision, false, section));
}

void HomeScreen::_toggleShowCompleted() {
  if (_updating) return;
  NotesController& controller = _app.controller();
  const bool wanted = _showCompleted.get_active();
  // A refused or failed store puts the box back to what the preference says.
  detach(store(controller, "showCompleted", Value(wanted),
               [this, alive = _lifetime.token()](bool stored) {
                 if (alive && !stored) _rebuild();
               }));
}

void HomeScreen::_openSettings() {
  _app.editors().openSettings(_app.controller(), _app.desktop());
}

void HomeScreen::_retry() {
  NotesController& controller = _app.controller();
  if (controller.busy()) return;
  detach(retry(controller));
}

Task<void> HomeScreen::_showDetails() {
  const std::optional<std::string>& error = _app.controller().error();
  if (!error) co_return;
  // Nothing of the screen is touched after the dialog, so the screen may be gone by then.
  const WindowLanguage& language = _app.language();
  Notice notice{"error-details", language.tr("Details"),
                workspaceErrorText(language.code(), *error), true};
  co_await inform(*this, std::move(notice));
}

// --- keyboard ------------------------------------------------------------------------------

void HomeScreen::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Overlay::on_hierarchy_changed(previousToplevel);
  _keyConnection.disconnect();
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    _keyConnection = window->signal_key_press_event().connect(
        [this](GdkEventKey* event) { return _onKey(event); }, false);
  }
}

bool HomeScreen::_onTop() const {
  return _app.stack().top() == this;
}

bool HomeScreen::_onKey(GdkEventKey* event) {
  if (!_onTop()) return false;
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  // Meta may arrive as Super, or as both, depending on the keyboard map.
  constexpr guint commandKeys = GDK_CONTROL_MASK | GDK_META_MASK | GDK_SUPER_MASK;
  const bool command = modifiers != 0 && (modifiers & ~commandKeys) == 0;
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (command && key == GDK_KEY_n) {
    newEntry();
    return true;
  }
  if (command && key == GDK_KEY_f) {
    _search.grab_focus();
    return true;
  }
  if (modifiers == 0 && event->keyval == GDK_KEY_F10) {
    _openSettings();
    return true;
  }
  return false;
}

// GTK orders an overlay's children by the place of their own windows, in which the floating
// button sits at the top, so Tab would reach it first; it belongs after everything it floats over.
bool HomeScreen::on_focus(Gtk::DirectionType direction) {
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) {
    return Gtk::Overlay::on_focus(direction);
  }
  std::array<Gtk::Widget*, 2> order = {&_body, &_newEntry};
  if (direction == Gtk::DIR_TAB_BACKWARD) std::reverse(order.begin(), order.end());
  const Gtk::Widget* current = get_focus_child();
  bool reached = current == nullptr;
  for (Gtk::Widget* child : order) {
    if (!reached && child != current) continue;
    reached = true;
    if (child->get_is_drawable() && child->child_focus(direction)) return true;
  }
  return false;
}

}  // namespace pelmora
