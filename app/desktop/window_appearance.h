// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

#include "toolkit/binary_messenger.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/method_channel.h"
#include "toolkit/subscription.h"

namespace pelmora {

class PelmoraApp;

// Reports the colours of the main window's root to the host ("appearance" on the desktop
// channel), which paints the window's title bar with them: the surface as "background", the text
// on it as "foreground", and whether the theme is dark. It sends once per change of that triple,
// after the next frame, and nothing when a theme change leaves the colours as they were; a host
// without the channel, or one that refuses, is ignored. `messenger` must outlive it; `root` may go
// first (nothing is sent then). Main thread only.
class WindowAppearance {
 public:
  struct Colors {
    std::uint32_t background;  // 0xAARRGGBB
    std::uint32_t foreground;
    bool dark;

    bool operator==(const Colors&) const = default;
  };

  WindowAppearance(PelmoraApp& root, BinaryMessenger& messenger);
  ~WindowAppearance();
  WindowAppearance(const WindowAppearance&) = delete;
  WindowAppearance& operator=(const WindowAppearance&) = delete;

  // The triple reported last (or about to be).
  const std::optional<Colors>& reported() const { return _last; }

 private:
  void _changed();
  void _send(Colors colors);

  PelmoraApp& _root;
  // The root's widget while it exists: a view's content may go before this object does.
  GtkWidget* _widget;
  MethodChannel _channel;
  std::optional<Colors> _last;
  Subscription _appearance;
  guint _tick = 0;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
