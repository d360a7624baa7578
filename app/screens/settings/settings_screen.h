// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "app/desktop/desktop_controller.h"
#include "app/widgets/kit/page.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

class NotesController;
class PelmoraApp;
class ThemeColors;

// Everything the user can set, in one scrolling column at most 800 wide: the sections this
// device shows, the optional features, the place of the desktop's edge-bar settings, the shared
// folder with its sync state, backup export and import, theme, language and colours, and what
// the product is. It keeps no state of its own: every change goes to the notes controller, and
// the screen follows the controller whenever it notifies. While the controller is not ready or
// busy, every control that changes something is disabled.
//
// The screen learns its window (language, clock, the desktop's dialogs) when it is put into a
// window root, and builds its content again in the new language when the window's appearance
// changes. Every dialog and file access is awaited; notices appear only while the screen is
// still shown. `controller` and `desktop` (may be null) must outlive the screen. Main thread
// only.
class SettingsScreen : public Page {
 public:
  // The sections that can be shown, in the order they are listed and stored.
  static constexpr std::string_view sections[] = {"note",     "task",   "idea",     "snippet",
                                                  "shopping", "recipe", "homework", "packing",
                                                  "travel",   "journal"};

  SettingsScreen(NotesController& controller, DesktopController* desktop);
  ~SettingsScreen() override;

  // Whether controls that change something are enabled: the controller is ready and not busy.
  bool enabled() const;

  Task<void> setSectionVisible(std::string section, bool visible);
  // One export or import at a time: a second request while one runs does nothing.
  Task<void> exportBackup();
  Task<void> importBackup();
  Task<void> openWebsite(std::string address);
  Task<void> showLicenses();

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  struct Content;

  void _build();
  void _update();
  void _buildSections();
  void _buildFeatures();
  void _buildStorage();
  void _buildBackup();
  void _buildAppearance();
  void _buildAbout();
  void _updateStorage();
  void _updateBusyBar();
  Task<void> _setPreference(std::string name, bool value);
  Task<void> _setConfig(std::string name, std::string value);
  Task<void> _run(int operation);
  Task<void> _exportBackup();
  Task<void> _importBackup();

  NotesController& _controller;
  DesktopController* _desktop;
  PelmoraApp* _app = nullptr;
  std::unique_ptr<Content> _content;
  // An export or import is between its first dialog and its notice: a second one waits.
  bool _transferring = false;
  Subscription _dataListener;
  Subscription _controllerListener;
  Subscription _appearanceListener;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
