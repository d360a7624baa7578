// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

struct wl_display;
struct wl_event_queue;
struct wl_output;
struct wl_registry;
struct wl_registry_listener;
struct zxdg_output_manager_v1;

namespace pelmora {

// The compositor's output names (such as "DP-1"), read through the xdg-output protocol.
//
// The constructor binds "zxdg_output_manager_v1" (at most version 3) from the display's registry
// and waits for the compositor's answer; bound() is false when the compositor lacks it. All
// traffic runs on a private event queue, so GDK's own events are never dispatched from here.
// name() waits for the compositor and gives the output's name, empty when it has none or nothing
// is bound. The object owns its proxies and queue and must not outlive `display`. GTK main thread.
class WaylandOutputs {
 public:
  explicit WaylandOutputs(wl_display* display);
  ~WaylandOutputs();
  WaylandOutputs(const WaylandOutputs&) = delete;
  WaylandOutputs& operator=(const WaylandOutputs&) = delete;

  bool bound() const { return _manager != nullptr; }
  std::string name(wl_output* output);

 private:
  static void _global(void* data, wl_registry* registry, unsigned name, const char* interface,
                      unsigned version);
  static const wl_registry_listener _registryListener;

  wl_display* _display;
  wl_event_queue* _queue = nullptr;
  wl_registry* _registry = nullptr;
  zxdg_output_manager_v1* _manager = nullptr;
};

}  // namespace pelmora
