// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/dialog.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>

#include <optional>
#include <string>

#include "app/config/rgb_color.h"
#include "app/config/window_language.h"
#include "app/screens/settings/color_sample.h"
#include "app/screens/settings/palette_colors.h"
#include "toolkit/task.h"

namespace pelmora {

// The saturation and brightness plane of the colour picker: white to the pure hue from left to
// right, darkening to black from top to bottom, with a swatch at the current colour. A press of
// the primary button and every move of that pointer until it is lifted set the colour, clamped
// to the plane; the plane keeps the pointer meanwhile, so nothing around it scrolls. It is for
// the pointer only: the sliders below it do the same by keyboard, so screen readers skip it.
class ColorPlane : public Gtk::DrawingArea {
 public:
  static constexpr int height = 160;

  explicit ColorPlane(std::function<void(double saturation, double value)> changed);

  void set(HsvColor color);
  bool dragging() const { return _dragging; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  void _pick(double x, double y);
  void _endDrag();

  std::function<void(double, double)> _changed;
  HsvColor _color;
  bool _dragging = false;
  GdkDevice* _pointer = nullptr;
};

// Chooses a colour in HSV, starting from `color`: a preview with its hex digits, the plane and
// sliders for hue (0 to 360°), saturation and brightness (0 to 100 %). Named
// "color-picker-dialog"; its buttons "color-picker-cancel" and "color-picker-use". Main thread
// only.
class ColorPickerDialog : public Gtk::Dialog {
 public:
  static constexpr int width = 360;

  // Over `parent` (a dialog of the window), in its language and with its style class.
  ColorPickerDialog(Gtk::Window& parent, const WindowLanguage& language,
                    const std::string& styleClass, RgbColor color, const std::string& title);

  // Asks over `parent`; the chosen colour, or none when cancelled. `parent` may be gone when the
  // task completes.
  static Task<std::optional<RgbColor>> ask(Gtk::Window& parent, WindowLanguage language,
                                           std::string styleClass, RgbColor color,
                                           std::string title);

  HsvColor hsv() const { return _hsv; }
  RgbColor color() const { return _hsv.rgb(); }
  ColorPlane& plane() { return _plane; }

 private:
  struct Slider {
    Gtk::Box row{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Box head{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Label name;
    Gtk::Label value;
    Gtk::Scale scale{Gtk::ORIENTATION_HORIZONTAL};
  };

  void _addSlider(Slider& slider, const std::string& id, const std::string& label, double top);
  void _fromSliders();
  void _show();

  HsvColor _hsv;
  bool _updating = false;
  Gtk::ScrolledWindow _scroll;
  Gtk::Box _body{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box _preview{Gtk::ORIENTATION_HORIZONTAL, 12};
  ColorSample _sample{{}, false};
  Gtk::Label _hex;
  ColorPlane _plane;
  Slider _hue;
  Slider _saturation;
  Slider _brightness;
};

}  // namespace pelmora
