// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop/window_appearance.h"

#include <gtk/gtk.h>

#include <utility>

#include "app/screens/pelmora_app.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

std::uint32_t argbOf(RgbColor color) {
  return 0xFF000000u | (std::uint32_t{color.red} << 16) | (std::uint32_t{color.green} << 8) |
         color.blue;
}

Task<void> report(MethodChannel& channel, WindowAppearance::Colors colors) {
  std::string method = "appearance";
  Value arguments(ValueMap{{"background", static_cast<long long>(colors.background & 0xFFFFFF)},
                           {"foreground", static_cast<long long>(colors.foreground & 0xFFFFFF)},
                           {"dark", colors.dark}});
  // A host without the channel or one that refuses changes nothing here: the result is dropped.
  MethodResult ignored = co_await channel.call(std::move(method), std::move(arguments));
  (void)ignored;
}

}  // namespace

WindowAppearance::WindowAppearance(PelmoraApp& root, BinaryMessenger& messenger)
    : _root(root),
      _widget(GTK_WIDGET(root.gobj())),
      _channel(messenger, "app.tarvo.pelmora/desktop") {
  g_object_add_weak_pointer(G_OBJECT(_widget), reinterpret_cast<gpointer*>(&_widget));
  _appearance = _root.observeAppearance([this] { _changed(); });
  _changed();
}

WindowAppearance::~WindowAppearance() {
  if (!_widget) return;
  if (_tick) gtk_widget_remove_tick_callback(_widget, _tick);
  g_object_remove_weak_pointer(G_OBJECT(_widget), reinterpret_cast<gpointer*>(&_widget));
}

void WindowAppearance::_changed() {
  if (!_widget) return;
  const PelmoraTheme& theme = _root.theme();
  const Colors colors{argbOf(theme.surface()), argbOf(theme.text()), theme.dark()};
  if (_last && *_last == colors) return;
  _last = colors;
  if (_tick) return;  // the pending frame sends the newest triple
  // After the next frame, so that the title bar changes together with the content.
  _tick = gtk_widget_add_tick_callback(
      _widget,
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto* self = static_cast<WindowAppearance*>(data);
        self->_tick = 0;
        if (self->_last) self->_send(*self->_last);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void WindowAppearance::_send(Colors colors) {
  detach(report(_channel, colors));
}

}  // namespace pelmora
