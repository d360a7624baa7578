// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/settings.h>

#include <chrono>
#include <memory>
#include <string>

#include "toolkit/clock.h"

namespace pelmora {

// The sync symbol, or the sync-problem symbol after a failed sync while none runs. While a sync
// runs it carries the style class "syncing", is drawn in the theme's primary colour (the text
// colour of the window) and turns once every 1,200 ms, unless the desktop has animations
// switched off (GtkSettings gtk-enable-animations); when the sync ends it stops upright.
// `clock` drives the turning and must outlive the icon. Main thread only.
class SyncIcon : public Gtk::DrawingArea {
 public:
  static constexpr int size = 24;
  static constexpr std::chrono::milliseconds turnPeriod{1200};

  explicit SyncIcon(Clock& clock);

  void set(bool syncing, bool failed);
  bool syncing() const { return _syncing; }
  bool turning() const { return static_cast<bool>(_frames); }
  std::string iconName() const;
  // The current rotation in degrees, 0 (upright) to below 360.
  double angle() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void _update();

  Clock& _clock;
  bool _syncing = false;
  bool _failed = false;
  std::chrono::steady_clock::time_point _turnStart;
  std::unique_ptr<Timer> _frames;
  Glib::RefPtr<Gtk::Settings> _settings;
  sigc::connection _motionPreference;
};

}  // namespace pelmora
