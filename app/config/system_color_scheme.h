// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/glib_handles.h"
#include "toolkit/observer_list.h"
#include "toolkit/subscription.h"

namespace pelmora {

// Whether the desktop prefers dark colours, for windows whose theme follows the system. The
// desktop portal's "color-scheme" decides when it states a preference; otherwise GTK's
// "gtk-application-prefer-dark-theme" or a theme name ending in "-dark". The portal is asked
// asynchronously, so `dark()` may change shortly after construction; observers are told of
// every change. Main thread only.
class SystemColorScheme {
 public:
  SystemColorScheme();
  ~SystemColorScheme();
  SystemColorScheme(const SystemColorScheme&) = delete;
  SystemColorScheme& operator=(const SystemColorScheme&) = delete;

  bool dark() const;
  Subscription observe(std::function<void()> observer) {
    return _observers.add(std::move(observer));
  }

  // The portal's colour-scheme value (1 dark, 2 light, 0 no preference); for tests and for the
  // portal's change signal.
  void setPortalScheme(std::optional<unsigned> scheme);

 private:
  static void _proxyReady(GObject* source, GAsyncResult* result, gpointer self);
  static void _readDone(GObject* source, GAsyncResult* result, gpointer self);
  static void _portalSignal(GDBusProxy* proxy, gchar* sender, gchar* signal, GVariant* parameters,
                            gpointer self);
  static void _settingsChanged(GObject* settings, GParamSpec* pspec, gpointer self);
  void _changedFrom(bool before);

  ObjectPtr<GCancellable> _cancellable{g_cancellable_new()};
  ObjectPtr<GDBusProxy> _portal;
  GtkSettings* _settings = nullptr;  // owned by GTK, lives as long as the screen
  gulong _darkHandler = 0;
  gulong _themeHandler = 0;
  std::optional<unsigned> _portalScheme;
  ObserverList<> _observers;
};

}  // namespace pelmora
