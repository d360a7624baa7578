// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/settings_screen.h"

#include <gtkmm/comboboxtext.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "app/config/app_version.h"
#include "app/config/website.h"
#include "app/l10n/app_language.h"
#include "app/l10n/pelmora_strings.h"
#include "app/models/notebook_job.h"
#include "app/screens/pelmora_app.h"
#include "app/screens/settings/backup_file.h"
#include "app/screens/settings/desktop_settings.h"
#include "app/screens/settings/theme_colors.h"
#include "app/services/notes_controller.h"
#include "app/services/sync_status.h"
#include "app/widgets/brand.h"
#include "app/widgets/compact_date.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/dialogs.h"
#include "app/widgets/kit/style_class.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "app/widgets/sync_icon.h"
#include "app/widgets/sync_progress_view.h"
#include "app/widgets/sync_status.h"
#include "app/widgets/version_label.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr int kColumnWidth = 800;
constexpr int kMargin = 24;

enum Operation { kConnect, kSync, kDisconnect };

// A column as wide as the room it gets, up to 800.
class BoundedColumn : public Gtk::Box {
 public:
  BoundedColumn() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    natural = std::max(minimum, kColumnWidth);
  }
};

// The domain of the product website, as its globe button shows it.
std::string websiteDomain() {
  std::string_view base = Website::base;
  const std::size_t scheme = base.find("://");
  if (scheme != std::string_view::npos) base.remove_prefix(scheme + 3);
  return std::string(base);
}

// The local time of day of `time` in the form of `code`'s language.
std::string timeOfDay(std::string_view code, const std::tm& local) {
  char minutes[8];
  std::snprintf(minutes, sizeof minutes, "%02d", local.tm_min);
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  const bool afternoon = local.tm_hour >= 12;
  if (code == "en") return std::to_string(hour12) + ":" + minutes + (afternoon ? " PM" : " AM");
  if (code == "ko")
    return std::string(afternoon ? "오후 " : "오전 ") + std::to_string(hour12) + ":" + minutes;
  char hours[8];
  std::snprintf(hours, sizeof hours, "%02d", local.tm_hour);
  return std::string(code == "ja" || code == "zh-Hans" || code == "zh-Hant"
                         ? std::to_string(local.tm_hour)
                         : hours) +
         ":" + minutes;
}

std::string syncTime(std::string_view code, std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::chrono::year_month_day day{std::chrono::year(local.tm_year + 1900),
                                        std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                        std::chrono::day(static_cast<unsigned>(local.tm_mday))};
  return compactDate(code, day) + " " + timeOfDay(code, local);
}

std::string configText(const ValueMap& config, std::string_view key, std::string fallback) {
  const Value* value = config.find(key);
  const std::string* text = value ? value->ifString() : nullptr;
  return text ? *text : fallback;
}

Gtk::Label& label(Gtk::Label& text, TextStyle style, bool dim = false) {
  text.set_xalign(0);
  text.set_line_wrap(true);
  text.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  styleText(text, style);
  if (dim) text.get_style_context()->add_class("dim-label");
  return text;
}

// Changing a label's text, even to the same, measures the whole column again; the storage card
// is updated on every notification of the controller, so it changes only what differs.
void setText(Gtk::Label& label, const std::string& text) {
  if (label.get_text() != text) label.set_text(text);
}

// A drop-down measures every one of its choices at each size request unless told not to; it
// fills the card's width anyway, so the chosen one is enough.
void measureOnlyTheChoice(Gtk::ComboBox& combo) {
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(combo.gobj()));
  if (view && GTK_IS_CELL_VIEW(view)) g_object_set(view, "fit-model", FALSE, nullptr);
}

// The heading `title` of a group: large, in extra-bold type.
void heading(Gtk::Label& text, const std::string& title) {
  text.set_text(title);
  label(text, TextStyle::Headline);
  Pango::AttrList attributes = text.get_attributes();
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_ULTRABOLD);
  attributes.change(weight);
  text.set_attributes(attributes);
  text.set_margin_top(8);
}

// A button with a symbol before its label.
void iconButton(Gtk::Button& button, const std::string& id, const std::string& text,
                const char* icon) {
  nameControl(button, id, text);
  button.set_label(text);
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_always_show_image(true);
  if (auto* image = button.get_image()) hideFromScreenReaders(*image);
}

// A row of buttons that wraps onto more lines when the column is narrow. The flow box's own
// children give up the focus, so that Tab goes straight from button to button.
Gtk::FlowBox& buttonRow(Gtk::FlowBox& row) {
  row.set_selection_mode(Gtk::SELECTION_NONE);
  row.set_homogeneous(false);
  row.set_column_spacing(8);
  row.set_row_spacing(8);
  row.set_max_children_per_line(8);
  row.set_can_focus(false);
  return row;
}

void addToRow(Gtk::FlowBox& row, Gtk::Widget& widget) {
  // As wide as its label, wherever the line puts it.
  widget.set_halign(Gtk::ALIGN_START);
  row.add(widget);
  if (auto* child = dynamic_cast<Gtk::FlowBoxChild*>(widget.get_parent())) {
    child->set_can_focus(false);
    hideFromScreenReaders(*child);
  }
}

struct SwitchRow {
  std::string id;
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image icon;
  Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title;
  Gtk::Label line;
  Gtk::Switch toggle;
};

// Lays out `row`: the symbol `icon`, `title` with the explanation `line` below it when there is
// one, and the switch named `id`; then packs it into `card`.
void layOutSwitchRow(SwitchRow& row, const std::string& icon, const std::string& title,
                     const std::string& line, const std::string& id, Gtk::Box& card) {
  row.icon.set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  hideFromScreenReaders(row.icon);
  row.title.set_text(title);
  label(row.title, TextStyle::Body);
  row.texts.set_valign(Gtk::ALIGN_CENTER);
  row.texts.pack_start(row.title, Gtk::PACK_SHRINK);
  if (!line.empty()) {
    row.line.set_text(line);
    label(row.line, TextStyle::Caption, true);
    row.texts.pack_start(row.line, Gtk::PACK_SHRINK);
  }
  nameControl(row.toggle, id, title);
  if (!line.empty()) atk_object_set_description(row.toggle.get_accessible()->gobj(), line.c_str());
  row.toggle.set_valign(Gtk::ALIGN_CENTER);
  row.row.set_margin_top(4);
  row.row.set_margin_bottom(4);
  row.row.pack_start(row.icon, Gtk::PACK_SHRINK);
  row.row.pack_start(row.texts, Gtk::PACK_EXPAND_WIDGET);
  row.row.pack_start(row.toggle, Gtk::PACK_SHRINK);
  card.pack_start(row.row, Gtk::PACK_SHRINK);
}

}  // namespace

// What the screen shows, built in the window's language; built again when the language changes.
struct SettingsScreen::Content {
  WindowLanguage language{"de"};
  bool updating = false;
  BoundedColumn column;

  Gtk::Label sectionsHeading;
  Gtk::Label sectionsNote;
  Gtk::Box sectionsCard{Gtk::ORIENTATION_VERTICAL, 4};
  std::vector<std::unique_ptr<SwitchRow>> sectionRows;

  Gtk::Label featuresHeading;
  Gtk::Box featuresCard{Gtk::ORIENTATION_VERTICAL, 4};
  std::vector<std::unique_ptr<SwitchRow>> featureRows;

  // The place of the desktop's edge-bar settings.
  Gtk::Box desktopSlot{Gtk::ORIENTATION_VERTICAL, 8};

  Gtk::Label storageHeading;
  Gtk::Box storageCard{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box storageHead{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Image storageIcon;
  std::string storageIconName;
  Gtk::Label storageLabel;
  Gtk::Label folderLabel;
  Gtk::Label lastSync;
  Gtk::Label storageIntro;
  Gtk::Label delivery;
  Gtk::FlowBox storageButtons;
  Gtk::Button folderButton;
  Gtk::Button syncNow;
  Gtk::Box syncNowContent{Gtk::ORIENTATION_HORIZONTAL, 6};
  std::unique_ptr<SyncIcon> syncIcon;
  Gtk::Label syncNowLabel;
  Gtk::Button disconnect;
  Gtk::Label disconnectNote;
  std::unique_ptr<SyncStatus> syncStatus;
  Gtk::ProgressBar busyBar;
  std::unique_ptr<Timer> busyPulse;
  Gtk::Label errorText;
  Gtk::Label backupPath;

  Gtk::Box backupCard{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Button exportRow;
  Gtk::Button importRow;

  Gtk::Label appearanceHeading;
  Gtk::Box appearanceCard{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label themeLabel;
  Gtk::ComboBoxText theme;
  Gtk::Label languageLabel;
  Gtk::ComboBoxText languageChoice;
  std::unique_ptr<ThemeColors> colors;
  Gtk::Label appearanceNote;

  Gtk::Label aboutHeading;
  Gtk::Box aboutCard{Gtk::ORIENTATION_VERTICAL, 12};
  Brand brand{true};
  Gtk::Label aboutLine;
  VersionLabel version;
  Gtk::FlowBox aboutButtons;
  Gtk::Button website;
  Gtk::Button moreApps;
  Gtk::Button privacy;
  Gtk::Button support;
  Gtk::Button licenses;

  // The control that had the keyboard when an operation disabled it; it gets it back after.
  Gtk::Widget* focusBeforeBusy = nullptr;
};

SettingsScreen::SettingsScreen(NotesController& controller, DesktopController* desktop)
    : Page("settings-screen"), _controller(controller), _desktop(desktop) {
  setTitle(languageOf(*this).tr("Settings"));
}

SettingsScreen::~SettingsScreen() {
  _dataListener.reset();
  _controllerListener.reset();
  _appearanceListener.reset();
  if (_content) content().remove(_content->column);
}

bool SettingsScreen::enabled() const {
  return _controller.ready() && !_controller.busy();
}

void SettingsScreen::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Page::on_hierarchy_changed(previousToplevel);
  PelmoraApp* app = PelmoraApp::of(*this);
  if (!app || app == _app) return;
  _app = app;
  _appearanceListener = app->observeAppearance([this] { _build(); });
  _dataListener = _controller.dataListeners().add([this] { _update(); });
  _controllerListener = _controller.addListener([this] {
    _updateBusyBar();
    if (_content) _updateStorage();
  });
  _build();
}

// --- construction --------------------------------------------------------------------------

void SettingsScreen::_build() {
  if (!_app) return;
  // The control that has the keyboard goes to its successor in the new language.
  std::string focused;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    if (Gtk::Widget* focus = window->get_focus();
        focus && _content && focus->is_ancestor(_content->column)) {
      focused = focus->get_name();
    }
  }
  if (_content) content().remove(_content->column);
  _content = std::make_unique<Content>();
  Content& c = *_content;
  c.language = _app->language();
  setTitle(c.language.tr("Settings"));
  // The page gives the margins at the sides.
  c.column.set_halign(Gtk::ALIGN_CENTER);
  c.column.set_margin_bottom(kMargin);
  _buildSections();
  _buildFeatures();
  nameControl(c.desktopSlot, "desktop-settings");
  if (_desktop)
    c.desktopSlot.pack_start(*Gtk::make_managed<DesktopSettings>(*_desktop, c.language));
  c.column.pack_start(c.desktopSlot, Gtk::PACK_SHRINK);
  _buildStorage();
  _buildBackup();
  _buildAppearance();
  _buildAbout();
  content().pack_start(c.column, Gtk::PACK_SHRINK);
  c.column.show_all();
  // Parts that only some states show.
  c.desktopSlot.set_visible(_desktop != nullptr);
  _update();
  if (!focused.empty()) {
    std::function<Gtk::Widget*(Gtk::Widget&)> find = [&](Gtk::Widget& at) -> Gtk::Widget* {
      if (at.get_name() == focused && at.get_can_focus()) return &at;
      if (auto* container = dynamic_cast<Gtk::Container*>(&at)) {
        for (Gtk::Widget* child : container->get_children()) {
          if (Gtk::Widget* found = find(*child)) return found;
        }
      }
      return nullptr;
    };
    if (Gtk::Widget* again = find(c.column)) again->grab_focus();
  }
}

void SettingsScreen::_buildSections() {
  Content& c = *_content;
  const WindowLanguage& language = c.language;
  nameControl(c.sectionsHeading, "visible-sections-heading");
  heading(c.sectionsHeading, language.tr("Visible sections"));
  c.sectionsNote.set_text(language.tr("Applies only to this device. Hidden entries stay saved."));
  label(c.sectionsNote, TextStyle::Body, true);
  c.sectionsCard.get_style_context()->add_class("card");
  c.column.pack_start(c.sectionsHeading, Gtk::PACK_SHRINK);
  c.column.pack_start(c.sectionsNote, Gtk::PACK_SHRINK);
  for (std::string_view section : sections) {
    auto row = std::make_unique<SwitchRow>();
    row->id = std::string(section);
    const std::string text = language.sectionLabel(section);
    layOutSwitchRow(*row, std::string(PelmoraStrings::sectionIconName(section)), text, {},
                    "visible-" + row->id, c.sectionsCard);
    SwitchRow* raw = row.get();
    row->toggle.property_active().signal_changed().connect([this, raw] {
      if (_content->updating) return;
      detach(setSectionVisible(raw->id, raw->toggle.get_active()));
    });
    c.sectionRows.push_back(std::move(row));
  }
  c.column.pack_start(c.sectionsCard, Gtk::PACK_SHRINK);
}

void SettingsScreen::_buildFeatures() {
  Content& c = *_content;
  const WindowLanguage& language = c.language;
  heading(c.featuresHeading, language.tr("Features"));
  c.featuresCard.get_style_context()->add_class("card");
  struct Feature {
    const char* id;
    const char* preference;
    std::string title;
    std::string line;
    const char* icon;
  };
  const Feature features[] = {
      {"feature-inline-images",
       "inlineImages",
       language.tr("Inline images"),
       {},
       "insert-image-symbolic"},
      {"feature-pdf", "pdf", language.tr("PDF export"), {}, "x-office-document-symbolic"},
      {"feature-calendar", "calendar", language.tr("Calendar export"),
       language.tr("Export tasks as all-day events on their due date (.ics)."),
       "x-office-calendar-symbolic"},
  };
  for (const Feature& feature : features) {
    auto row = std::make_unique<SwitchRow>();
    row->id = feature.preference;
    layOutSwitchRow(*row, feature.icon, feature.title, feature.line, feature.id, c.featuresCard);
    SwitchRow* raw = row.get();
    row->toggle.property_active().signal_changed().connect([this, raw] {
      if (_content->updating) return;
      detach(_setPreference("feature." + raw->id, raw->toggle.get_active()));
    });
    c.featureRows.push_back(std::move(row));
  }
  c.column.pack_start(c.featuresHeading, Gtk::PACK_SHRINK);
  c.column.pack_start(c.featuresCard, Gtk::PACK_SHRINK);
}

void SettingsScreen::_buildStorage() {
  Content& c = *_content;
  const WindowLanguage& language = c.language;
  heading(c.storageHeading, language.tr("Your storage"));
  nameControl(c.storageCard, "storage-card");
  c.storageCard.get_style_context()->add_class("card");

  hideFromScreenReaders(c.storageIcon);
  nameControl(c.storageLabel, "storage-connection");
  label(c.storageLabel, TextStyle::Strong);
  c.storageHead.pack_start(c.storageIcon, Gtk::PACK_SHRINK);
  c.storageHead.pack_start(c.storageLabel, Gtk::PACK_EXPAND_WIDGET);
  c.storageCard.pack_start(c.storageHead, Gtk::PACK_SHRINK);

  nameControl(c.folderLabel, "storage-folder");
  // Selectable for copying with the pointer, but no stop of the Tab round.
  label(c.folderLabel, TextStyle::Body).set_selectable(true);
  c.folderLabel.set_can_focus(false);
  c.folderLabel.set_no_show_all(true);
  nameControl(c.lastSync, "storage-last-sync");
  label(c.lastSync, TextStyle::Small, true);
  c.lastSync.set_no_show_all(true);
  c.storageCard.pack_start(c.folderLabel, Gtk::PACK_SHRINK);
  c.storageCard.pack_start(c.lastSync, Gtk::PACK_SHRINK);

  c.storageIntro.set_text(language.tr(
      "Choose an empty folder or an existing pelmora workspace. Your file provider must support "
      "access to entire folders. Local and existing shared entries will be merged."));
  label(c.storageIntro, TextStyle::Body);
  nameControl(c.delivery, "storage-delivery");
  label(c.delivery, TextStyle::Caption, true);
  c.storageCard.pack_start(c.storageIntro, Gtk::PACK_SHRINK);
  c.storageCard.pack_start(c.delivery, Gtk::PACK_SHRINK);

  buttonRow(c.storageButtons);
  nameControl(c.storageButtons, "storage-buttons");
  c.folderButton.set_always_show_image(true);
  c.folderButton.signal_clicked().connect([this] { detach(_run(kConnect)); });
  const std::string syncNow = language.tr("Sync now");
  nameControl(c.syncNow, "sync-now", syncNow);
  c.syncIcon = std::make_unique<SyncIcon>(_app->clock());
  c.syncNowLabel.set_text(syncNow);
  c.syncNowContent.pack_start(*c.syncIcon, Gtk::PACK_SHRINK);
  c.syncNowContent.pack_start(c.syncNowLabel, Gtk::PACK_SHRINK);
  c.syncNow.add(c.syncNowContent);
  c.syncNow.signal_clicked().connect([this] { detach(_run(kSync)); });
  const std::string disconnect = language.tr("Disconnect");
  nameControl(c.disconnect, "disconnect", disconnect);
  c.disconnect.set_label(disconnect);
  c.disconnect.get_style_context()->add_class("flat");
  c.disconnect.signal_clicked().connect([this] { detach(_run(kDisconnect)); });
  addToRow(c.storageButtons, c.folderButton);
  addToRow(c.storageButtons, c.syncNow);
  addToRow(c.storageButtons, c.disconnect);
  c.storageCard.pack_start(c.storageButtons, Gtk::PACK_SHRINK);

  c.disconnectNote.set_text(language.tr("Disconnecting keeps local and shared data."));
  label(c.disconnectNote, TextStyle::Caption, true);
  c.disconnectNote.set_no_show_all(true);
  c.storageCard.pack_start(c.disconnectNote, Gtk::PACK_SHRINK);

  c.syncStatus = std::make_unique<SyncStatus>(_controller, language, _app->clock(), true, true);
  c.storageCard.pack_start(*c.syncStatus, Gtk::PACK_SHRINK);

  nameControl(c.busyBar, "storage-busy");
  c.busyBar.set_pulse_step(0.1);
  c.busyBar.set_no_show_all(true);
  c.storageCard.pack_start(c.busyBar, Gtk::PACK_SHRINK);

  nameControl(c.errorText, "storage-error");
  label(c.errorText, TextStyle::Body).set_selectable(true);
  c.errorText.set_can_focus(false);
  c.errorText.get_style_context()->add_class("error-text");
  c.errorText.set_no_show_all(true);
  nameControl(c.backupPath, "storage-backup-path");
  label(c.backupPath, TextStyle::Caption, true).set_selectable(true);
  c.backupPath.set_can_focus(false);
  c.backupPath.set_no_show_all(true);
  c.storageCard.pack_start(c.errorText, Gtk::PACK_SHRINK);
  c.storageCard.pack_start(c.backupPath, Gtk::PACK_SHRINK);

  c.column.pack_start(c.storageHeading, Gtk::PACK_SHRINK);
  c.column.pack_start(c.storageCard, Gtk::PACK_SHRINK);
}

void SettingsScreen::_buildBackup() {
  Content& c = *_content;
  const WindowLanguage& language = c.language;
  nameControl(c.backupCard, "backup-card");
  c.backupCard.get_style_context()->add_class("card");
  auto row = [&](Gtk::Button& button, const char* id, const std::string& title,
                 const std::string& line, const char* icon) {
    nameControl(button, id, title);
    atk_object_set_description(button.get_accessible()->gobj(), line.c_str());
    button.get_style_context()->add_class("flat");
    button.get_style_context()->add_class("settings-row");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    hideFromScreenReaders(*image);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* first = Gtk::make_managed<Gtk::Label>(title);
    label(*first, TextStyle::Label);
    auto* second = Gtk::make_managed<Gtk::Label>(line);
    label(*second, TextStyle::Caption, true);
    texts->pack_start(*first, Gtk::PACK_SHRINK);
    texts->pack_start(*second, Gtk::PACK_SHRINK);
    box->pack_start(*image, Gtk::PACK_SHRINK);
    box->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    button.add(*box);
  };
  row(c.exportRow, "export-backup", language.tr("Export backup"),
      language.tr("All entries, versions and shared settings"), "document-save-symbolic");
  row(c.importRow, "import-backup", language.tr("Import backup / items.json"),
      language.tr("Merge with your existing entries"), "document-open-symbolic");
  c.exportRow.signal_clicked().connect([this] { detach(exportBackup()); });
  c.importRow.signal_clicked().connect([this] { detach(importBackup()); });
  c.backupCard.pack_start(c.exportRow, Gtk::PACK_SHRINK);
  c.backupCard.pack_start(c.importRow, Gtk::PACK_SHRINK);
  c.column.pack_start(c.backupCard, Gtk::PACK_SHRINK);
}

void SettingsScreen::_buildAppearance() {
  Content& c = *_content;
  const WindowLanguage& language = c.language;
  heading(c.appearanceHeading, language.tr("Appearance"));
  nameControl(c.appearanceCard, "appearance-card");
  c.appearanceCard.get_style_context()->add_class("card");

  const std::string theme = language.tr("Theme");
  c.themeLabel.set_text(theme);
  label(c.themeLabel, TextStyle::Label);
  nameControl(c.theme, "theme", theme);
  c.theme.append("system", language.tr("System"));
  c.theme.append("light", language.tr("Light · Mint"));
  c.theme.append("dark", language.tr("Dark"));
  c.theme.signal_changed().connect([this] {
    if (_content->updating) return;
    const std::string id = _content->theme.get_active_id();
    if (!id.empty()) detach(_setConfig("theme", id));
  });
  const std::string languageText = language.tr("Language");
  c.languageLabel.set_text(languageText);
  label(c.languageLabel, TextStyle::Label);
  nameControl(c.languageChoice, "language", languageText);
  for (const AppLanguage& entry : kAppLanguages) {
    c.languageChoice.append(std::string(entry.code), std::string(entry.name));
  }
  c.languageChoice.signal_changed().connect([this] {
    if (_content->updating) return;
    const std::string id = _content->languageChoice.get_active_id();
    if (!id.empty()) detach(_setConfig("language", id));
  });
  measureOnlyTheChoice(c.theme);
  measureOnlyTheChoice(c.languageChoice);
  c.appearanceCard.pack_start(c.themeLabel, Gtk::PACK_SHRINK);
  c.appearanceCard.pack_start(c.theme, Gtk::PACK_SHRINK);
  c.appearanceCard.pack_start(c.languageLabel, Gtk::PACK_SHRINK);
  c.appearanceCard.pack_start(c.languageChoice, Gtk::PACK_SHRINK);
  c.colors = std::make_unique<ThemeColors>(_controller, language);
  nameControl(*c.colors, "theme-colors");
  c.colors->set_margin_top(6);
  c.appearanceCard.pack_start(*c.colors, Gtk::PACK_SHRINK);
  c.appearanceNote.set_text(language.tr(
      "Theme and language travel with your shared folder. Folder permissions stay on this "
      "device."));
  label(c.appearanceNote, TextStyle::Caption, true);
  c.appearanceCard.pack_start(c.appearanceNote, Gtk::PACK_SHRINK);
  c.column.pack_start(c.appearanceHeading, Gtk::PACK_SHRINK);
  c.column.pack_start(c.appearanceCard, Gtk::PACK_SHRINK);
}

void SettingsScreen::_buildAbout() {
  Content& c = *_content;
  const WindowLanguage& language = c.language;
  heading(c.aboutHeading, language.tr("About pelmora"));
  nameControl(c.aboutCard, "about-card");
  c.aboutCard.get_style_context()->add_class("card");
  c.brand.set_halign(Gtk::ALIGN_START);
  c.aboutLine.set_text(language.tr("Your place for thoughts and everyday life."));
  label(c.aboutLine, TextStyle::Body);
  c.version.set_xalign(0);
  buttonRow(c.aboutButtons);
  nameControl(c.aboutButtons, "about-buttons");
  const std::string domain = websiteDomain();
  iconButton(c.website, "website", domain, "web-browser-symbolic");
  c.website.signal_clicked().connect(
      [this] { detach(openWebsite(_content->language.websiteAddress(""))); });
  iconButton(c.moreApps, "more-apps", language.tr("More apps"), "view-app-grid-symbolic");
  c.moreApps.get_style_context()->add_class("filled");
  c.moreApps.signal_clicked().connect(
      [this] { detach(openWebsite(_content->language.websiteAddress(""))); });
  iconButton(c.privacy, "privacy", language.tr("Privacy"), "security-high-symbolic");
  c.privacy.get_style_context()->add_class("flat");
  c.privacy.signal_clicked().connect([this] {
    detach(openWebsite(_content->language.websiteAddress("privacy.html") + "#pelmora"));
  });
  iconButton(c.support, "support", language.tr("Support"), "help-browser-symbolic");
  c.support.get_style_context()->add_class("flat");
  c.support.signal_clicked().connect([this] {
    detach(openWebsite(_content->language.websiteAddress("support.html") + "?app=pelmora"));
  });
  iconButton(c.licenses, "licenses", language.tr("Licenses"), "text-x-generic-symbolic");
  c.licenses.get_style_context()->add_class("flat");
  c.licenses.signal_clicked().connect([this] { detach(showLicenses()); });
  for (Gtk::Button* button : {&c.website, &c.moreApps, &c.privacy, &c.support, &c.licenses}) {
    addToRow(c.aboutButtons, *button);
  }
  c.aboutCard.pack_start(c.brand, Gtk::PACK_SHRINK);
  c.aboutCard.pack_start(c.aboutLine, Gtk::PACK_SHRINK);
  c.aboutCard.pack_start(c.version, Gtk::PACK_SHRINK);
  c.aboutCard.pack_start(c.aboutButtons, Gtk::PACK_SHRINK);
  c.column.pack_start(c.aboutHeading, Gtk::PACK_SHRINK);
  c.column.pack_start(c.aboutCard, Gtk::PACK_SHRINK);
}

// --- state ---------------------------------------------------------------------------------

void SettingsScreen::_update() {
  if (!_content) return;
  Content& c = *_content;
  const bool on = enabled();
  // GTK lets go of the keyboard focus when the focused control is disabled; a keyboard user who
  // switched something would otherwise start again at the top.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!on && window && !c.focusBeforeBusy) {
    Gtk::Widget* focus = window->get_focus();
    if (focus && focus->is_ancestor(c.column)) c.focusBeforeBusy = focus;
  }
  const std::vector<std::string> visible = _controller.visibleSections();
  const ValueMap config = _controller.notebook().config();
  c.updating = true;
  for (auto& row : c.sectionRows) {
    const bool shown = std::find(visible.begin(), visible.end(), row->id) != visible.end();
    row->toggle.set_active(shown);
    row->toggle.set_sensitive(on && !(shown && visible.size() == 1));
  }
  for (auto& row : c.featureRows) {
    row->toggle.set_active(_controller.featureEnabled(row->id));
    row->toggle.set_sensitive(on);
  }
  c.theme.set_active_id(configText(config, "theme", "system"));
  c.languageChoice.set_active_id(configText(config, "language", "de"));
  c.updating = false;
  c.theme.set_sensitive(on);
  c.languageChoice.set_sensitive(on);
  c.exportRow.set_sensitive(on);
  c.importRow.set_sensitive(on);
  c.colors->update();
  _updateStorage();
  _updateBusyBar();
  if (on && c.focusBeforeBusy) {
    Gtk::Widget* before = std::exchange(c.focusBeforeBusy, nullptr);
    if (window && !window->get_focus() && before->is_sensitive() && before->get_mapped()) {
      before->grab_focus();
    }
  }
}

void SettingsScreen::_updateStorage() {
  Content& c = *_content;
  const WindowLanguage& language = c.language;
  const bool on = enabled();
  const ConnectionRecord* connection = _controller.connection();
  const bool connected = connection != nullptr;
  const bool folderKind = isFolderConnection(_controller);
  const char* storageIcon = folderKind ? "folder-symbolic" : "weather-overcast-symbolic";
  if (c.storageIconName != storageIcon) {
    c.storageIconName = storageIcon;
    c.storageIcon.set_from_icon_name(storageIcon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  }
  setText(c.storageLabel, storageConnectionLabel(language.code(), _controller));
  c.folderLabel.set_visible(connected);
  setText(c.folderLabel, _controller.folderLabel());
  c.lastSync.set_visible(connected);
  const auto lastSync = _controller.lastSyncAt();
  setText(c.lastSync, lastSync ? language.tr("Last folder sync: {time}",
                                             {{"time", syncTime(language.code(), *lastSync)}})
                               : language.tr("Sync pending"));
  std::string kind;
  if (connection) {
    if (auto it = connection->find("kind"); it != connection->end()) kind = it->second;
  }
  const bool server =
      kind == "webdav" || kind == "onedrive" || kind == "googleDrive" || kind == "dropbox";
  setText(c.delivery, server ? language.tr("pelmora syncs directly with your server. Other "
                                           "devices must sync their changes too.")
                             : language.tr("Your cloud client or file provider handles delivery. "
                                           "A successful folder sync does not confirm delivery "
                                           "to another device."));

  std::string folderText;
  const char* folderIcon = "folder-new-symbolic";
  if (folderKind && connected) {
    folderText = language.tr("{provider} · Active", {{"provider", language.tr("Local folder")}});
    folderIcon = "object-select-symbolic";
  } else {
    folderText = connected ? language.tr("Change folder") : language.tr("Choose folder");
  }
  if (c.folderButton.get_label() != folderText) {
    iconButton(c.folderButton, "storage-folder-button", folderText, folderIcon);
  }
  setStyleClass(c.folderButton, "filled", folderKind && connected);
  c.folderButton.set_sensitive(on);
  // The flow box keeps a place for a hidden button's child, so the child goes too.
  for (Gtk::Widget* button :
       {static_cast<Gtk::Widget*>(&c.syncNow), static_cast<Gtk::Widget*>(&c.disconnect)}) {
    if (Gtk::Widget* child = button->get_parent()) child->set_visible(connected);
    button->set_visible(connected);
  }
  c.syncNow.set_sensitive(on && !_controller.syncing());
  c.syncIcon->set(_controller.syncing(), _controller.syncError().has_value());
  const std::string tooltip = syncTooltip(language.code(), _controller);
  if (c.syncNow.get_tooltip_text() != tooltip) c.syncNow.set_tooltip_text(tooltip);
  c.disconnect.set_sensitive(on);
  c.disconnectNote.set_visible(connected);

  const std::optional<std::string>& error = _controller.error();
  c.errorText.set_visible(error.has_value());
  if (error) {
    setText(c.errorText, language.tr("Operation incomplete:") + "\n" +
                             workspaceErrorText(language.code(), *error));
  }
  const std::optional<std::string>& backup = _controller.lastBackupPath();
  c.backupPath.set_visible(backup.has_value());
  if (backup)
    setText(c.backupPath, language.tr("Backup before import/connection:") + "\n" + *backup);
}

void SettingsScreen::_updateBusyBar() {
  if (!_content || !_app) return;
  Content& c = *_content;
  const bool shown = _controller.busy() && !_controller.syncProgress();
  c.busyBar.set_visible(shown);
  if (!shown) {
    c.busyPulse.reset();
  } else if (!c.busyPulse) {
    c.busyBar.pulse();
    c.busyPulse = _app->clock().startTimer(
        SyncProgressView::pulseInterval, [this] { _content->busyBar.pulse(); }, true);
  }
}

// --- actions -------------------------------------------------------------------------------

Task<void> SettingsScreen::setSectionVisible(std::string section, bool visible) {
  const LifetimeGuard::Token alive = _lifetime.token();
  const std::vector<std::string> current = _controller.visibleSections();
  std::vector<std::string> next;
  for (std::string_view candidate : sections) {
    const bool on = candidate == section
                        ? visible
                        : std::find(current.begin(), current.end(), candidate) != current.end();
    if (on) next.emplace_back(candidate);
  }
  if (enabled() && !next.empty()) {
    co_await _controller.setVisibleSections(std::move(next));
    if (!alive) co_return;
  }
  // Refused or failed: the switches show what is stored.
  _update();
}

Task<void> SettingsScreen::_setPreference(std::string name, bool value) {
  const LifetimeGuard::Token alive = _lifetime.token();
  if (enabled()) {
    Value stored(value);
    co_await _controller.setPreference(std::move(name), std::move(stored));
    if (!alive) co_return;
  }
  _update();
}

Task<void> SettingsScreen::_setConfig(std::string name, std::string value) {
  const LifetimeGuard::Token alive = _lifetime.token();
  if (enabled()) {
    Value stored(std::move(value));
    co_await _controller.setConfig(std::move(name), std::move(stored));
    if (!alive) co_return;
  }
  _update();
}

Task<void> SettingsScreen::_run(int operation) {
  if (!enabled()) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  switch (operation) {
    case kConnect:
      co_await _controller.connect();
      break;
    case kSync:
      if (_controller.syncing()) co_return;
      co_await _controller.sync(false);
      break;
    default:
      co_await _controller.disconnect();
      break;
  }
  if (alive) _update();
}

Task<void> SettingsScreen::exportBackup() {
  if (_transferring) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  _transferring = true;
  co_await _exportBackup();
  if (alive) _transferring = false;
}

Task<void> SettingsScreen::importBackup() {
  if (_transferring) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  _transferring = true;
  co_await _importBackup();
  if (alive) _transferring = false;
}

Task<void> SettingsScreen::_exportBackup() {
  if (!enabled() || !_app || !_app->platform()) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  FileDialogs& files = _app->platform()->files;
  const WindowLanguage language = _app->language();
  bool failed = false;
  std::optional<std::filesystem::path> saved;
  try {
    auto encode = [](const Notebook& notebook) {
      const std::string text = notebook.encode();
      return Bytes(text.begin(), text.end());
    };
    const Notebook& notebook = _controller.notebook();
    // Made in a statement of its own: see "co_await under GCC 12" in doc/architecture.md.
    Task<Bytes> encoding = notebookJob(encode, notebook, notebook);
    Bytes bytes = co_await std::move(encoding);
    if (!alive) co_return;
    std::string title = language.tr("Export backup");
    std::string name = "pelmora-backup.json";
    std::vector<FileTypeFilter> filters{{"JSON", {"json"}}};
    saved = co_await files.savePrivateBytes(std::move(title), std::move(name), std::move(bytes),
                                            std::move(filters));
  } catch (...) {
    failed = true;
  }
  if (!alive) co_return;
  if (failed) {
    showMessage(*this, language.tr("Export failed."));
  } else if (saved) {
    showMessage(*this, language.tr("Backup exported."));
  }
}

Task<void> SettingsScreen::_importBackup() {
  if (!enabled() || !_app || !_app->platform()) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  FileDialogs& files = _app->platform()->files;
  const WindowLanguage language = _app->language();
  std::string text;
  bool failed = false;
  try {
    std::string title = language.tr("Import backup / items.json");
    std::vector<FileTypeFilter> filters{{"JSON", {"json"}}};
    const std::optional<std::vector<std::filesystem::path>> chosen =
        co_await files.openFiles(std::move(title), std::move(filters), false);
    if (!alive || !chosen || chosen->empty()) co_return;
    auto read = [path = chosen->front()] { return readBackupFile(path); };
    std::string worker = "backup-import";
    text = co_await runInWorker(std::move(read), std::move(worker));
  } catch (...) {
    failed = true;
  }
  if (!alive) co_return;
  if (failed) {
    showMessage(*this, language.tr("The file could not be imported."));
    co_return;
  }
  Question question{"import-file", language.tr("Import file?"),
                    language.tr("Entries and settings will be merged. A local backup is created "
                                "first. If a shared folder is connected, the import will also be "
                                "sent there."),
                    language.tr("Import")};
  const bool confirmed = co_await confirm(*this, std::move(question));
  if (!alive || !confirmed) co_return;
  const bool imported = co_await _controller.importText(std::move(text));
  if (!alive) co_return;
  showMessage(*this, imported ? language.tr("Import saved.")
                              : language.tr("Import failed. Existing data is preserved."));
}

Task<void> SettingsScreen::openWebsite(std::string address) {
  if (!_app || !_app->platform()) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  UrlOpener& urls = _app->platform()->urls;
  const WindowLanguage language = _app->language();
  bool failed = false;
  try {
    co_await urls.open(std::move(address));
  } catch (...) {
    failed = true;
  }
  if (alive && failed) {
    showMessage(*this, language.tr("Could not open {website}.", {{"website", websiteDomain()}}));
  }
}

Task<void> SettingsScreen::showLicenses() {
  if (!_app || !_app->platform()) co_return;
  LicensePage& page = _app->platform()->licenses;
  const WindowLanguage language = _app->language();
  const std::optional<std::string> read = AppVersion::read();
  LicensePageTexts texts{language.tr("Licenses"), read ? "pelmora " + *read : std::string(),
                         language.tr("Close")};
  co_await page.show(std::move(texts));
}

}  // namespace pelmora
