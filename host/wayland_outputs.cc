// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/wayland_outputs.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace pelmora {
namespace {

void ignorePosition(void*, zxdg_output_v1*, int32_t, int32_t) {}
void ignoreSize(void*, zxdg_output_v1*, int32_t, int32_t) {}
void ignoreDone(void*, zxdg_output_v1*) {}
void ignoreDescription(void*, zxdg_output_v1*, const char*) {}
void takeName(void* data, zxdg_output_v1*, const char* name) {
  *static_cast<std::string*>(data) = name ? name : "";
}

const zxdg_output_v1_listener kOutputListener = {
    .logical_position = ignorePosition,
    .logical_size = ignoreSize,
    .done = ignoreDone,
    .name = takeName,
    .description = ignoreDescription,
};

}  // namespace

const wl_registry_listener WaylandOutputs::_registryListener = {
    .global = WaylandOutputs::_global,
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

WaylandOutputs::WaylandOutputs(wl_display* display) : _display(display) {
  _queue = wl_display_create_queue(display);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), _queue);
  _registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  wl_registry_add_listener(_registry, &_registryListener, this);
  wl_display_roundtrip_queue(_display, _queue);
}

WaylandOutputs::~WaylandOutputs() {
  if (_manager) zxdg_output_manager_v1_destroy(_manager);
  if (_registry) wl_registry_destroy(_registry);
  if (_queue) wl_event_queue_destroy(_queue);
}

void WaylandOutputs::_global(void* data, wl_registry* registry, unsigned name,
                             const char* interface, unsigned version) {
  auto* self = static_cast<WaylandOutputs*>(data);
  if (self->_manager || std::strcmp(interface, zxdg_output_manager_v1_interface.name) != 0) return;
  self->_manager = static_cast<zxdg_output_manager_v1*>(
      wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
}

std::string WaylandOutputs::name(wl_output* output) {
  std::string result;
  if (!_manager || !output) return result;
  zxdg_output_v1* xdgOutput = zxdg_output_manager_v1_get_xdg_output(_manager, output);
  zxdg_output_v1_add_listener(xdgOutput, &kOutputListener, &result);
  wl_display_roundtrip_queue(_display, _queue);
  zxdg_output_v1_destroy(xdgOutput);
  return result;
}

}  // namespace pelmora
