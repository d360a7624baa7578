// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/color_picker_dialog.h"

#include <atk/atk.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/dialog_response.h"

namespace pelmora {

ColorPlane::ColorPlane(std::function<void(double, double)> changed) : _changed(std::move(changed)) {
  nameControl(*this, "color-picker-plane");
  hideFromScreenReaders(*this);
  set_size_request(-1, height);
  set_hexpand(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  // A drag that the system takes away (another grab, a window going) ends as a cancel does.
  signal_grab_broken_event().connect([this](GdkEventGrabBroken*) {
    _endDrag();
    return false;
  });
  signal_grab_notify().connect([this](bool unshadowed) {
    if (!unshadowed) _endDrag();
  });
}

void ColorPlane::set(HsvColor color) {
  _color = color;
  queue_draw();
}

bool ColorPlane::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const RgbColor hue = HsvColor{_color.hue, 1, 1}.rgb();
  auto across = Cairo::LinearGradient::create(0, 0, w, 0);
  across->add_color_stop_rgb(0, 1, 1, 1);
  across->add_color_stop_rgb(1, hue.red / 255.0, hue.green / 255.0, hue.blue / 255.0);
  cr->rectangle(0, 0, w, height);
  cr->set_source(across);
  cr->fill();
  auto down = Cairo::LinearGradient::create(0, 0, 0, height);
  down->add_color_stop_rgba(0, 0, 0, 0, 0);
  down->add_color_stop_rgba(1, 0, 0, 0, 1);
  cr->rectangle(0, 0, w, height);
  cr->set_source(down);
  cr->fill();
  const double half = ColorSample::size / 2.0;
  const double x = std::clamp(_color.saturation * w - half, 0.0, std::max(0.0, w - 2 * half));
  const double y = std::clamp((1 - _color.value) * height - half, 0.0, height - 2 * half);
  ColorSample::draw(cr, x, y, _color.rgb(), true);
  return true;
}

void ColorPlane::_pick(double x, double y) {
  const double w = std::max(1, get_allocated_width());
  _changed(std::clamp(x / w, 0.0, 1.0), std::clamp(1 - y / height, 0.0, 1.0));
}

bool ColorPlane::on_button_press_event(GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return true;
  GdkDevice* device = gdk_event_get_device(reinterpret_cast<GdkEvent*>(event));
  // A second pointer while one drags is ignored.
  if (_dragging && device != _pointer) return true;
  _dragging = true;
  _pointer = device;
  _pick(event->x, event->y);
  return true;
}

bool ColorPlane::on_motion_notify_event(GdkEventMotion* event) {
  if (!_dragging || gdk_event_get_device(reinterpret_cast<GdkEvent*>(event)) != _pointer) {
    return true;
  }
  _pick(event->x, event->y);
  return true;
}

bool ColorPlane::on_button_release_event(GdkEventButton* event) {
  if (_dragging && event->button == GDK_BUTTON_PRIMARY &&
      gdk_event_get_device(reinterpret_cast<GdkEvent*>(event)) == _pointer) {
    _endDrag();
  }
  return true;
}

void ColorPlane::_endDrag() {
  _dragging = false;
  _pointer = nullptr;
}

ColorPickerDialog::ColorPickerDialog(Gtk::Window& parent, const WindowLanguage& language,
                                     const std::string& styleClass, RgbColor color,
                                     const std::string& title)
    : Gtk::Dialog(title, parent, true),
      _hsv(HsvColor::of(color)),
      _plane([this](double saturation, double value) {
        _hsv.saturation = saturation;
        _hsv.value = value;
        _show();
      }) {
  nameControl(*this, "color-picker-dialog", title);
  set_default_size(width, 560);
  auto style = get_style_context();
  style->add_class("pelmora-app");
  if (!styleClass.empty()) style->add_class(styleClass);

  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_xalign(0);
  styleText(*heading, TextStyle::Strong);
  _body.pack_start(*heading, Gtk::PACK_SHRINK);

  nameControl(_preview, "color-picker-preview");
  _hex.set_selectable(true);
  nameControl(_hex, "color-picker-hex");
  styleText(_hex, TextStyle::Code);
  _preview.pack_start(_sample, Gtk::PACK_SHRINK);
  _preview.pack_start(_hex, Gtk::PACK_SHRINK);
  _body.pack_start(_preview, Gtk::PACK_SHRINK);
  _body.pack_start(_plane, Gtk::PACK_SHRINK);

  _addSlider(_hue, "picker-Hue", language.tr("Hue"), 360);
  _addSlider(_saturation, "picker-Saturation", language.tr("Saturation"), 100);
  _addSlider(_brightness, "picker-Brightness", language.tr("Brightness"), 100);

  _body.set_margin_start(24);
  _body.set_margin_end(24);
  _body.set_margin_top(24);
  _body.set_margin_bottom(12);
  _scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _scroll.set_propagate_natural_height(true);
  _scroll.set_can_focus(false);
  _scroll.add(_body);
  _body.set_focus_vadjustment(_scroll.get_vadjustment());
  get_content_area()->pack_start(_scroll, Gtk::PACK_EXPAND_WIDGET);

  const std::string cancel = language.tr("Cancel");
  Gtk::Button* cancelButton = add_button(cancel, Gtk::RESPONSE_CANCEL);
  nameControl(*cancelButton, "color-picker-cancel", cancel);
  const std::string use = language.tr("Use color");
  Gtk::Button* useButton = add_button(use, Gtk::RESPONSE_ACCEPT);
  nameControl(*useButton, "color-picker-use", use);
  useButton->get_style_context()->add_class("suggested-action");
  set_default_response(Gtk::RESPONSE_ACCEPT);
  _show();
  show_all_children();
}

void ColorPickerDialog::_addSlider(Slider& slider, const std::string& id, const std::string& label,
                                   double top) {
  slider.name.set_text(label);
  slider.name.set_xalign(0);
  styleText(slider.name, TextStyle::Label);
  nameControl(slider.value, id + "-value");
  slider.value.set_xalign(1);
  slider.head.pack_start(slider.name, Gtk::PACK_EXPAND_WIDGET);
  slider.head.pack_start(slider.value, Gtk::PACK_SHRINK);
  nameControl(slider.scale, id, label);
  slider.scale.set_range(0, top);
  slider.scale.set_increments(1, top / 10);
  slider.scale.set_digits(0);
  slider.scale.set_draw_value(false);
  slider.scale.signal_value_changed().connect([this] { _fromSliders(); });
  slider.row.pack_start(slider.head, Gtk::PACK_SHRINK);
  slider.row.pack_start(slider.scale, Gtk::PACK_SHRINK);
  _body.pack_start(slider.row, Gtk::PACK_SHRINK);
}

void ColorPickerDialog::_fromSliders() {
  if (_updating) return;
  _hsv.hue = _hue.scale.get_value();
  _hsv.saturation = _saturation.scale.get_value() / 100;
  _hsv.value = _brightness.scale.get_value() / 100;
  _show();
}

void ColorPickerDialog::_show() {
  _updating = true;
  _hue.scale.set_value(_hsv.hue);
  _saturation.scale.set_value(_hsv.saturation * 100);
  _brightness.scale.set_value(_hsv.value * 100);
  _updating = false;
  const auto whole = [](double value) { return std::to_string(std::lround(value)); };
  const std::pair<Slider*, std::string> shown[] = {
      {&_hue, whole(_hsv.hue) + "°"},
      {&_saturation, whole(_hsv.saturation * 100) + "%"},
      {&_brightness, whole(_hsv.value * 100) + "%"}};
  for (const auto& [slider, text] : shown) {
    slider->value.set_text(text);
    // Screen readers say the value as it is shown, not as the bare number of the range.
    atk_object_set_description(slider->scale.get_accessible()->gobj(), text.c_str());
  }
  const RgbColor rgb = _hsv.rgb();
  _sample.set(rgb, false);
  _hex.set_text("#" + rgb.hex());
  _plane.set(_hsv);
}

Task<std::optional<RgbColor>> ColorPickerDialog::ask(Gtk::Window& parent, WindowLanguage language,
                                                     std::string styleClass, RgbColor color,
                                                     std::string title) {
  auto dialog = std::make_unique<ColorPickerDialog>(parent, language, styleClass, color, title);
  dialog->show();
  const int response = co_await DialogResponse::wait(G_OBJECT(dialog->gobj()));
  std::optional<RgbColor> chosen;
  if (response == Gtk::RESPONSE_ACCEPT) chosen = dialog->color();
  co_return chosen;
}

}  // namespace pelmora
