// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/system_color_scheme.h"

#include <string_view>

namespace pelmora {
namespace {

constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// The portal wraps the value in one or two variants depending on its version.
std::optional<unsigned> schemeOf(GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<unsigned> scheme;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  return scheme;
}

}  // namespace

SystemColorScheme::SystemColorScheme() {
  _settings = gtk_settings_get_default();
  if (_settings) {
    _darkHandler = g_signal_connect(_settings, "notify::gtk-application-prefer-dark-theme",
                                    G_CALLBACK(_settingsChanged), this);
    _themeHandler =
        g_signal_connect(_settings, "notify::gtk-theme-name", G_CALLBACK(_settingsChanged), this);
  }
  g_dbus_proxy_new_for_bus(
      G_BUS_TYPE_SESSION,
      static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                   G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START_AT_CONSTRUCTION),
      nullptr, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", _cancellable.get(), _proxyReady, this);
}

SystemColorScheme::~SystemColorScheme() {
  // Cancelled callbacks still run, but see the cancellation before they touch this object.
  g_cancellable_cancel(_cancellable.get());
  if (_portal) g_signal_handlers_disconnect_by_data(_portal.get(), this);
  if (_settings) {
    g_signal_handler_disconnect(_settings, _darkHandler);
    g_signal_handler_disconnect(_settings, _themeHandler);
  }
}

bool SystemColorScheme::dark() const {
  if (_portalScheme == 1u) return true;
  if (_portalScheme == 2u) return false;
  if (!_settings) return false;
  gboolean preferDark = FALSE;
  gchar* theme = nullptr;
  g_object_get(_settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name",
               &theme, nullptr);
  const bool darkTheme = theme && std::string_view(theme).ends_with("-dark");
  g_free(theme);
  return preferDark || darkTheme;
}

void SystemColorScheme::setPortalScheme(std::optional<unsigned> scheme) {
  const bool before = dark();
  _portalScheme = scheme;
  _changedFrom(before);
}

void SystemColorScheme::_changedFrom(bool before) {
  if (dark() != before) _observers.notify();
}

void SystemColorScheme::_proxyReady(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
  if (!proxy) {
    // Also the cancellation of a destroyed object: nothing of it may be touched.
    g_error_free(error);
    return;
  }
  auto* self = static_cast<SystemColorScheme*>(data);
  self->_portal.reset(proxy);
  g_signal_connect(proxy, "g-signal", G_CALLBACK(_portalSignal), self);
  g_dbus_proxy_call(proxy, "Read", g_variant_new("(ss)", kNamespace, kKey), G_DBUS_CALL_FLAGS_NONE,
                    2000, self->_cancellable.get(), _readDone, self);
}

void SystemColorScheme::_readDone(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
  if (!reply) {
    // No portal, or no such setting: GTK's settings decide.
    g_error_free(error);
    return;
  }
  GVariant* value = g_variant_get_child_value(reply, 0);
  static_cast<SystemColorScheme*>(data)->setPortalScheme(schemeOf(value));
  g_variant_unref(value);
  g_variant_unref(reply);
}

void SystemColorScheme::_portalSignal(GDBusProxy*, gchar*, gchar* signal, GVariant* parameters,
                                      gpointer data) {
  if (std::string_view(signal) != "SettingChanged" ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
    return;
  }
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (std::string_view(space) == kNamespace && std::string_view(key) == kKey) {
    static_cast<SystemColorScheme*>(data)->setPortalScheme(schemeOf(value));
  }
  g_variant_unref(value);
}

void SystemColorScheme::_settingsChanged(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<SystemColorScheme*>(data);
  // GTK has already applied the new value; every change of these two may flip the result.
  self->_observers.notify();
}

}  // namespace pelmora
