// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/theme_colors.h"

#include "app/screens/settings/palette_dialog.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/control_name.h"

namespace pelmora {
namespace {

bool customColors(const ValueMap& config) {
  const Value* value = config.find("customColors");
  return value && value->ifBool() && *value->ifBool();
}

}  // namespace

ThemeColors::ThemeColors(NotesController& controller, const WindowLanguage& language)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), _controller(controller), _language(language) {
  const std::string custom = language.tr("Custom colors");
  _label.set_text(custom);
  _label.set_xalign(0);
  _label.set_line_wrap(true);
  nameControl(_switch, "custom-colors", custom);
  _switch.set_valign(Gtk::ALIGN_CENTER);
  _switch.property_active().signal_changed().connect([this] {
    if (_updating) return;
    detach(_setCustom(_switch.get_active()));
  });
  _row.pack_start(_label, Gtk::PACK_EXPAND_WIDGET);
  _row.pack_start(_switch, Gtk::PACK_SHRINK);
  pack_start(_row, Gtk::PACK_SHRINK);

  const std::string light = language.tr("Light · Mint");
  nameControl(_light, "palette-light", light);
  _light.set_label(light);
  _light.signal_clicked().connect([this] { detach(editPalette("light")); });
  const std::string dark = language.tr("Dark");
  nameControl(_dark, "palette-dark", dark);
  _dark.set_label(dark);
  _dark.signal_clicked().connect([this] { detach(editPalette("dark")); });
  _buttons.pack_start(_light, Gtk::PACK_SHRINK);
  _buttons.pack_start(_dark, Gtk::PACK_SHRINK);
  _buttons.set_no_show_all(true);
  _light.show();
  _dark.show();
  pack_start(_buttons, Gtk::PACK_SHRINK);
  show_all_children();
  update();
}

void ThemeColors::update() {
  const bool enabled = _controller.ready() && !_controller.busy();
  const bool on = customColors(_controller.notebook().config());
  _updating = true;
  _switch.set_active(on);
  _updating = false;
  _switch.set_sensitive(enabled);
  _buttons.set_visible(on);
  _light.set_sensitive(enabled);
  _dark.set_sensitive(enabled);
}

Task<void> ThemeColors::_setCustom(bool on) {
  const LifetimeGuard::Token alive = _lifetime.token();
  std::string name = "customColors";
  Value value(on);
  co_await _controller.setConfig(std::move(name), std::move(value));
  // A refused change puts the switch back.
  if (alive) update();
}

Task<void> ThemeColors::editPalette(std::string mode) {
  if (!_controller.ready() || _controller.busy()) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  const ValueMap config = _controller.notebook().config();
  const Value* stored = config.find("colors");
  ValueMap colors = stored && stored->ifMap() ? *stored->ifMap() : ValueMap{};
  ValueMap shown = colors;
  const std::optional<ValueMap> answer =
      co_await PaletteDialog::ask(*this, std::move(mode), std::move(shown));
  if (!alive || !answer) co_return;
  for (const auto& [key, value] : *answer) colors.set(key, value);
  std::string name = "colors";
  Value value(std::move(colors));
  co_await _controller.setConfig(std::move(name), std::move(value));
  if (alive) update();
}

}  // namespace pelmora
