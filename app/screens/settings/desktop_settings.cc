// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/desktop_settings.h"

#include <utility>

#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

void line(Gtk::Label& label, TextStyle style) {
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_max_width_chars(60);
  styleText(label, style);
}

}  // namespace

DesktopSettings::DesktopSettings(DesktopController& desktop, const WindowLanguage& language)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), _desktop(desktop), _language(language) {
  _heading.set_text(language.tr("Screen edge bar"));
  line(_heading, TextStyle::Headline);
  Pango::AttrList attributes = _heading.get_attributes();
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_ULTRABOLD);
  attributes.change(weight);
  _heading.set_attributes(attributes);
  _heading.set_margin_top(8);
  pack_start(_heading, Gtk::PACK_SHRINK);
  _intro.set_text(language.tr(
      "Quick access alongside your other windows. These settings apply only to this device."));
  line(_intro, TextStyle::Caption);
  _intro.get_style_context()->add_class("dim-label");
  pack_start(_intro, Gtk::PACK_SHRINK);

  _card.get_style_context()->add_class("card");
  const std::string enable = language.tr("Enable edge bar");
  _switchLabel.set_text(enable);
  line(_switchLabel, TextStyle::Body);
  _switchRow.pack_start(_switchLabel, true, true);
  nameControl(_enable, "desktop-rail-enabled", enable);
  _enable.set_valign(Gtk::ALIGN_CENTER);
  _enable.property_active().signal_changed().connect([this] {
    if (_updating) return;
    const bool wanted = _enable.get_active();
    // The switch shows the host's answer, not the wish.
    _updating = true;
    _enable.set_active(_desktop.enabled());
    _updating = false;
    detach(_desktop.configure(wanted, std::nullopt, std::nullopt));
  });
  _switchRow.pack_start(_enable, false, false);
  _card.pack_start(_switchRow, Gtk::PACK_SHRINK);
  _unavailable.set_text(language.tr("The edge bar is unavailable in this desktop session."));
  line(_unavailable, TextStyle::Caption);
  _unavailable.set_no_show_all(true);
  _card.pack_start(_unavailable, Gtk::PACK_SHRINK);

  _edgeLabel.set_text(language.tr("Screen edge"));
  line(_edgeLabel, TextStyle::Label);
  _monitorLabel.set_text(language.tr("Monitor"));
  line(_monitorLabel, TextStyle::Label);
  _note.set_text(
      language.tr("Closing the window keeps pelmora accessible through the bar. If the selected "
                  "monitor is missing, the bar temporarily uses an available monitor."));
  line(_note, TextStyle::Caption);
  _note.get_style_context()->add_class("dim-label");
  const std::string open = language.tr("Open edge bar");
  nameControl(_open, "desktop-rail-open", open);
  _open.set_image_from_icon_name("view-dual-symbolic", Gtk::ICON_SIZE_BUTTON);
  _open.set_always_show_image(true);
  _open.set_label(open);
  _open.set_halign(Gtk::ALIGN_START);
  _open.signal_clicked().connect([this] { detach(_desktop.expand(true)); });
  _details.set_no_show_all(true);
  _card.pack_start(_details, Gtk::PACK_SHRINK);
  pack_start(_card, Gtk::PACK_SHRINK);

  nameControl(_error, "desktop-rail-error");
  line(_error, TextStyle::Caption);
  _error.get_style_context()->add_class("error-text");
  _error.set_selectable(true);
  _error.set_no_show_all(true);
  pack_start(_error, Gtk::PACK_SHRINK);
  show_all_children();

  _listener = _desktop.addListener([this] { _rebuild(); });
  _rebuild();
}

DesktopSettings::~DesktopSettings() {
  _listener.reset();
}

std::vector<std::pair<std::string, std::string>> DesktopSettings::monitorChoices(
    const DesktopController& desktop, const WindowLanguage& language) {
  std::vector<std::pair<std::string, std::string>> choices = {{"", language.tr("Automatic")}};
  const std::string configured = desktop.monitor();
  bool found = false;
  for (const auto& monitor : desktop.monitors()) {
    auto id = monitor.find("id");
    auto label = monitor.find("label");
    const std::string value = id == monitor.end() ? std::string() : id->second;
    if (value.empty()) continue;
    found = found || value == configured;
    choices.emplace_back(value, label == monitor.end() ? value : label->second);
  }
  if (!configured.empty() && !found) {
    choices.emplace_back(configured,
                         language.tr("{monitor} – disconnected", {{"monitor", configured}}));
  }
  return choices;
}

void DesktopSettings::_rebuild() {
  const bool enabled = _desktop.enabled();
  const bool available = _desktop.available();
  const bool saving = _desktop.saving();
  _updating = true;
  _enable.set_active(enabled);
  _updating = false;
  _enable.set_sensitive((available || enabled) && !saving);
  _unavailable.set_visible(!available);

  _details.set_visible(enabled);
  if (enabled) {
    const std::string edge = _desktop.edge();
    if (!_edge || _edgeKey != "edge-" + edge) {
      for (Gtk::Widget* child : _details.get_children()) _details.remove(*child);
      _edgeKey = "edge-" + edge;
      _edge = std::make_unique<Gtk::ComboBoxText>();
      nameControl(*_edge, "desktop-rail-edge", _language.tr("Screen edge"));
      _edge->append("left", _language.tr("Left"));
      _edge->append("right", _language.tr("Right"));
      _edge->set_active_id(edge);
      _edge->signal_changed().connect([this] {
        if (_updating) return;
        const std::string chosen = _edge->get_active_id();
        if (chosen == _desktop.edge()) return;
        detach(_desktop.configure(std::nullopt, chosen, std::nullopt));
      });
      _monitorKey.clear();
      _monitor.reset();
    }
    std::string key = "monitor-" + _desktop.monitor() + "-";
    for (const auto& monitor : _desktop.monitors()) {
      auto id = monitor.find("id");
      if (id != monitor.end()) key += id->second + ",";
    }
    if (!_monitor || key != _monitorKey) {
      _monitorKey = key;
      if (_monitor) _details.remove(*_monitor);
      _monitor = std::make_unique<Gtk::ComboBoxText>();
      nameControl(*_monitor, "desktop-rail-monitor", _language.tr("Monitor"));
      _monitor->set_hexpand(true);
      for (const auto& [value, label] : monitorChoices(_desktop, _language)) {
        _monitor->append(value, label);
      }
      if (auto* cell = dynamic_cast<Gtk::CellRendererText*>(_monitor->get_first_cell())) {
        cell->property_ellipsize() = Pango::ELLIPSIZE_END;
      }
      _monitor->set_active_id(_desktop.monitor());
      _monitor->signal_changed().connect([this] {
        if (_updating) return;
        const std::string chosen = _monitor->get_active_id();
        if (chosen == _desktop.monitor()) return;
        detach(_desktop.configure(std::nullopt, std::nullopt, chosen));
      });
    }
    if (_details.get_children().empty()) {
      _details.pack_start(_edgeLabel, Gtk::PACK_SHRINK);
      _details.pack_start(*_edge, Gtk::PACK_SHRINK);
      _details.pack_start(_monitorLabel, Gtk::PACK_SHRINK);
      _details.pack_start(*_monitor, Gtk::PACK_SHRINK);
      _details.pack_start(_note, Gtk::PACK_SHRINK);
      _details.pack_start(_open, Gtk::PACK_SHRINK);
    } else if (_monitor->get_parent() == nullptr) {
      _details.pack_start(*_monitor, Gtk::PACK_SHRINK);
      _details.reorder_child(*_monitor, 3);
    }
    for (Gtk::Widget* child : _details.get_children()) child->show_all();
    _edge->set_sensitive(!saving);
    _monitor->set_sensitive(!saving);
  }
  const std::optional<std::string> error = _desktop.error();
  if (error) _error.set_text(*error);
  _error.set_visible(error.has_value());
}

}  // namespace pelmora
