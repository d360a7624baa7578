// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/sync_icon.h"

#include <gdkmm/general.h>
#include <gtkmm/icontheme.h>

#include <cmath>
#include <numbers>

#include "app/widgets/kit/style_class.h"

namespace pelmora {
namespace {

// About sixty redraws a second while turning.
constexpr std::chrono::milliseconds kFrame{16};

}  // namespace

SyncIcon::SyncIcon(Clock& clock) : _clock(clock), _settings(Gtk::Settings::get_default()) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  if (_settings) {
    _motionPreference = _settings->property_gtk_enable_animations().signal_changed().connect(
        sigc::mem_fun(*this, &SyncIcon::_update));
  }
}

void SyncIcon::set(bool syncing, bool failed) {
  if (syncing == _syncing && failed == _failed) return;
  _syncing = syncing;
  _failed = failed;
  _update();
}

std::string SyncIcon::iconName() const {
  return _failed && !_syncing ? "dialog-warning-symbolic" : "emblem-synchronizing-symbolic";
}

double SyncIcon::angle() const {
  if (!_frames) return 0;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(_clock.monotonic() - _turnStart);
  return static_cast<double>(elapsed.count() % turnPeriod.count()) * 360.0 /
         static_cast<double>(turnPeriod.count());
}

void SyncIcon::_update() {
  setStyleClass(*this, "syncing", _syncing);
  const bool animate = !_settings || _settings->property_gtk_enable_animations().get_value();
  if (_syncing && animate) {
    if (!_frames) {
      _turnStart = _clock.monotonic();
      _frames = _clock.startTimer(
          kFrame, [this] { queue_draw(); }, true);
    }
  } else {
    _frames.reset();
  }
  queue_draw();
}

bool SyncIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto style = get_style_context();
  const Gdk::RGBA color = style->get_color(style->get_state());
  const int scale = get_scale_factor();
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
  try {
    auto info = Gtk::IconTheme::get_for_screen(get_screen())
                    ->lookup_icon(iconName(), size * scale, Gtk::ICON_LOOKUP_FORCE_SIZE);
    if (info) {
      bool symbolic = false;
      pixbuf = info.load_symbolic(color, color, color, color, symbolic);
    }
  } catch (const Glib::Error&) {
    // A missing icon theme leaves the space empty rather than breaking the window.
  }
  if (!pixbuf) return true;
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  cr->translate(width / 2, height / 2);
  cr->rotate(angle() * std::numbers::pi / 180.0);
  cr->scale(1.0 / scale, 1.0 / scale);
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf, -pixbuf->get_width() / 2.0,
                                -pixbuf->get_height() / 2.0);
  cr->paint();
  return true;
}

}  // namespace pelmora
