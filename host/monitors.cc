// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/monitors.h"

#include <memory>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "host/wayland_outputs.h"

namespace pelmora {

std::string MonitorList::makeId(const std::string& outputName, const char* model, int index) {
  if (!outputName.empty()) return outputName;
  return std::string(model && *model ? model : "Monitor") + "-" + std::to_string(index);
}

std::string MonitorList::makeLabel(const std::string& id, const char* model) {
  return id + " \u00b7 " + (model && *model ? model : "Monitor");
}

void MonitorList::refresh(GdkDisplay* display) {
  _clear();
  std::unique_ptr<WaylandOutputs> outputs;
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    outputs = std::make_unique<WaylandOutputs>(gdk_wayland_display_get_wl_display(display));
  }
#endif
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    std::string name;
#ifdef GDK_WINDOWING_WAYLAND
    if (outputs && outputs->bound())
      name = outputs->name(gdk_wayland_monitor_get_wl_output(monitor));
#endif
    const char* model = gdk_monitor_get_model(monitor);
    MonitorRecord record;
    record.id = makeId(name, model, i);
    record.label = makeLabel(record.id, model);
    record.monitor.reset(GDK_MONITOR(g_object_ref(monitor)));
    for (const char* signal : {"notify::geometry", "notify::workarea", "notify::scale-factor"}) {
      g_signal_connect(monitor, signal, G_CALLBACK(_notify), this);
    }
    _records.push_back(std::move(record));
  }
}

GdkMonitor* MonitorList::target(GdkDisplay* display, const std::string& chosen) const {
  if (_records.empty()) return nullptr;
  GdkMonitor* result = gdk_display_get_primary_monitor(display);
  if (!result) result = _records.front().monitor.get();
  for (const auto& record : _records) {
    if (record.id == chosen) result = record.monitor.get();
  }
  return result;
}

void MonitorList::_clear() {
  for (auto& record : _records) g_signal_handlers_disconnect_by_data(record.monitor.get(), this);
  _records.clear();
}

void MonitorList::_notify(GdkMonitor*, GParamSpec*, gpointer self) {
  static_cast<MonitorList*>(self)->_onChange();
}

}  // namespace pelmora
