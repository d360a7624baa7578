// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop_rail.h"

#include <epoxy/egl.h>
#include <gdk/gdk.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <algorithm>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "host/rail_geometry.h"
#include "toolkit/failure.h"

// Last: Xlib defines macros such as Bool that clash with our names.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace pelmora {
namespace {

constexpr const char* kRailTitle = "pelmora \u00b7 Leiste";
constexpr const char* kRailNamespace = "app.tarvo.pelmora.rail";
constexpr const char* kRailBackground = "#D8F3E5";
constexpr const char* kTitleBarSheet =
    "#pelmora-titlebar { background-image: none; background-color: #%06x; color: #%06x; border: "
    "none; box-shadow: none; min-height: 36px; padding: 3px 10px; } #pelmora-titlebar label, "
    "#pelmora-titlebar button { color: #%06x; text-shadow: none; } #pelmora-titlebar button { "
    "background-image: none; background-color: transparent; border: none; box-shadow: none; "
    "min-width: 28px; min-height: 28px; } #pelmora-titlebar button:hover { background-color: "
    "alpha(#%06x, 0.12); }";

bool minimised(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  return gdkWindow && (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED);
}

}  // namespace

DesktopRail::DesktopRail(GtkApplication* application, GtkWindow* mainWindow, PelmoraView* mainView)
    : _application(application),
      _mainWindow(GTK_WINDOW(g_object_ref(mainWindow))),
      _mainView(mainView),
      _engine(pelmora_view_get_engine(mainView)),
      _settings(RailSettingsFile::defaultPath()),
      _monitors([this] { _queueMonitorRefresh(); }),
      _display(gtk_widget_get_display(GTK_WIDGET(mainWindow))) {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(_display)) {
    _wayland = true;
    _available = gtk_layer_is_supported() && gtk_layer_get_protocol_version() > 3;
  }
#endif
#ifdef GDK_WINDOWING_X11
  if (!_wayland && GDK_IS_X11_DISPLAY(_display)) {
    _x11Display = true;
    _available = true;
  }
#endif
  ReadSettings();
  RefreshMonitors();
  _monitorAddedHandler =
      g_signal_connect(_display, "monitor-added", G_CALLBACK(_monitorsChanged), this);
  _monitorRemovedHandler =
      g_signal_connect(_display, "monitor-removed", G_CALLBACK(_monitorsChanged), this);
  // Connected before the main view joins the window, so that a hidden-instead-of-closed main
  // window never reaches the embedding's exit request.
  g_signal_connect(_mainWindow, "delete-event", G_CALLBACK(_closeMain), this);
  g_signal_connect(_mainWindow, "window-state-event", G_CALLBACK(_windowChanged), this);
  g_signal_connect(_mainWindow, "notify::is-active", G_CALLBACK(_activityChanged), this);
  if (_x11()) WatchPaint(GTK_WIDGET(_mainWindow));
  _channel = std::make_unique<MethodChannel>(_engine->messenger(), channelName);
  _channel->setMethodCallHandler(
      [this](MethodCall call, MethodReply reply) { Handle(std::move(call), std::move(reply)); });
}

DesktopRail::~DesktopRail() {
  g_signal_handlers_disconnect_by_data(_mainWindow, this);
  if (_railWindow) {
    g_signal_handlers_disconnect_by_data(_railWindow, this);
    g_object_remove_weak_pointer(G_OBJECT(_railWindow), reinterpret_cast<gpointer*>(&_railWindow));
  }
  _removeSource(_dispatchSource);
  for (auto& pending : std::exchange(_pendingCalls, {})) {
    pending.reply.error("closing", std::string(closingMessage));
  }
  for (auto& watched : _frameClocks)
    g_signal_handlers_disconnect_by_data(watched.clock.get(), this);
  _frameClocks.clear();
  _removeSource(_windowStateSource);
  _removeSource(_monitorsSource);
  if (_monitorAddedHandler) g_signal_handler_disconnect(_display, _monitorAddedHandler);
  if (_monitorRemovedHandler) g_signal_handler_disconnect(_display, _monitorRemovedHandler);
  _monitors.clear();
  _channel->setMethodCallHandler({});
  _channel.reset();
  if (_cssProvider) {
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                                 GTK_STYLE_PROVIDER(_cssProvider.get()));
    _cssProvider.reset();
  }
  g_object_unref(_mainWindow);
}

void DesktopRail::ReadSettings() {
  auto result = _settings.read();
  _enabled = result.settings.enabled;
  _edge = result.settings.edge;
  _monitor = result.settings.monitor;
  _error = result.error;
}

bool DesktopRail::SaveSettings() {
  try {
    _settings.save({_enabled, _edge, _monitor});
  } catch (const Failure& failure) {
    _error = failure.message();
    return false;
  }
  _error.clear();
  return true;
}

void DesktopRail::RefreshMonitors() {
  _monitors.refresh(_display);
}

void DesktopRail::EnsureRail() {
  if (!_enabled || !_available || !_initialized || _railWindow) return;
  GtkWidget* window = gtk_application_window_new(_application);
  GtkWindow* win = GTK_WINDOW(window);
  gtk_window_set_title(win, kRailTitle);
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_resizable(win, TRUE);
  gtk_window_set_skip_taskbar_hint(win, TRUE);
  gtk_window_set_skip_pager_hint(win, TRUE);
  gtk_window_set_focus_on_map(win, FALSE);
  if (_wayland) {
    gtk_layer_init_for_window(win);
    gtk_layer_set_namespace(win, kRailNamespace);
    gtk_layer_set_layer(win, GTK_LAYER_SHELL_LAYER_TOP);
    gtk_layer_set_exclusive_zone(win, 0);
    gtk_layer_set_keyboard_mode(win, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  } else {
    gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_keep_above(win, TRUE);
    gtk_window_stick(win);
  }
  PelmoraView* view = _engine->createView();
  GdkRGBA background;
  gdk_rgba_parse(&background, kRailBackground);
  pelmora_view_set_background_color(view, &background);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  _railWindow = win;
  _railView = view;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&_railWindow));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<DesktopRail*>(data)->_railView = nullptr;
                   }),
                   this);
  g_signal_connect(window, "delete-event", G_CALLBACK(_closeRail), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(_windowChanged), this);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(_activityChanged), this);
  if (_x11()) WatchPaint(window);
  PositionRail();
  if (_x11()) _releaseGraphicsContext();
  gtk_widget_show_all(window);
  if (_x11()) _releaseGraphicsContext();
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

void DesktopRail::PositionRail() {
  if (!_railWindow || _monitors.empty()) return;
  GdkMonitor* target = _monitors.target(_display, _monitor);
  GdkRectangle area;
  gdk_monitor_get_workarea(target, &area);
  const Rect r = RailGeometry::place({area.x, area.y, area.width, area.height}, _expanded, _edge);
  if (_wayland) {
    gtk_layer_set_keyboard_mode(_railWindow, _expanded ? GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND
                                                       : GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    gtk_layer_set_monitor(_railWindow, target);
    gtk_layer_set_anchor(_railWindow, GTK_LAYER_SHELL_EDGE_LEFT, _edge == "left");
    gtk_layer_set_anchor(_railWindow, GTK_LAYER_SHELL_EDGE_RIGHT, _edge == "right");
    gtk_layer_set_anchor(_railWindow, GTK_LAYER_SHELL_EDGE_TOP, FALSE);
    gtk_layer_set_anchor(_railWindow, GTK_LAYER_SHELL_EDGE_BOTTOM, FALSE);
    gtk_layer_set_margin(_railWindow, GTK_LAYER_SHELL_EDGE_LEFT, RailGeometry::margin);
    gtk_layer_set_margin(_railWindow, GTK_LAYER_SHELL_EDGE_RIGHT, RailGeometry::margin);
  } else {
    gtk_window_set_accept_focus(_railWindow, _expanded);
    gtk_window_move(_railWindow, r.x, r.y);
  }
  if (_railView) gtk_widget_set_size_request(GTK_WIDGET(_railView), r.width, r.height);
  gtk_window_resize(_railWindow, r.width, r.height);
}

void DesktopRail::SetExpanded(bool value) {
  if (_railWindow && !value && _expanded && gtk_window_is_active(_railWindow)) {
    // Hiding gives up the keyboard focus; the bar comes back collapsed.
    gtk_widget_hide(GTK_WIDGET(_railWindow));
    _expanded = false;
    PositionRail();
    gtk_widget_show(GTK_WIDGET(_railWindow));
  } else {
    _expanded = value;
    PositionRail();
  }
  Notify();
}

void DesktopRail::PresentMain() {
  _mainVisible = true;
  gtk_window_present(_mainWindow);
  gtk_widget_grab_focus(GTK_WIDGET(_mainView));
  Notify();
}

void DesktopRail::Notify() {
  if (_initialized) _channel->send("changed", State());
}

void DesktopRail::QueueWindowState() {
  _schedule(_windowStateSource, [](gpointer data) -> gboolean {
    static_cast<DesktopRail*>(data)->_evaluateWindowState();
    return G_SOURCE_REMOVE;
  });
}

void DesktopRail::_evaluateWindowState() {
  _windowStateSource = 0;
  _focusedViewId = -1;
  bool visible = false;
  if (gtk_widget_get_mapped(GTK_WIDGET(_mainWindow))) {
    visible = !minimised(_mainWindow);
    if (gtk_window_is_active(_mainWindow)) _focusedViewId = pelmora_view_get_id(_mainView);
  }
  if (_railWindow && gtk_widget_get_mapped(GTK_WIDGET(_railWindow))) {
    visible = visible || !minimised(_railWindow);
    if (gtk_window_is_active(_railWindow) && _railView) {
      _focusedViewId = pelmora_view_get_id(_railView);
    }
  }
  _engine->sendLifecycleState(_focusedViewId >= 0 ? LifecycleState::Resumed
                              : visible           ? LifecycleState::Inactive
                                                  : LifecycleState::Hidden);
  Notify();
}

void DesktopRail::DispatchPending() {
  if (_paintsInProgress == 0 && !_pendingCalls.empty() && _dispatchSource == 0) {
    _schedule(_dispatchSource, [](gpointer data) -> gboolean {
      auto* self = static_cast<DesktopRail*>(data);
      self->_dispatchSource = 0;
      if (self->_paintsInProgress > 0) return G_SOURCE_REMOVE;
      for (auto& pending : std::exchange(self->_pendingCalls, {})) {
        self->Handle(std::move(pending.call), std::move(pending.reply));
      }
      return G_SOURCE_REMOVE;
    });
  }
}

void DesktopRail::WatchPaint(GtkWidget* window) {
  g_signal_connect_after(window, "realize", G_CALLBACK(_windowRealized), this);
  g_signal_connect(window, "destroy", G_CALLBACK(_windowDestroyed), this);
}

ValueMap DesktopRail::State() const {
  ValueList monitors;
  for (const auto& record : _monitors.records()) {
    monitors.emplace_back(ValueMap{{"id", record.id}, {"label", record.label}});
  }
  return ValueMap{
      {"available", _available},
      {"enabled", _enabled},
      {"expanded", _expanded},
      {"mainVisible", _mainVisible},
      {"focusedViewId", Value(static_cast<long long>(_focusedViewId))},
      {"mainViewId", Value(static_cast<long long>(pelmora_view_get_id(_mainView)))},
      {"railViewId",
       Value(static_cast<long long>(_railView ? pelmora_view_get_id(_railView) : -1))},
      {"edge", _edge},
      {"monitor", _monitor},
      {"error", _error},
      {"backend", _wayland ? "wayland" : "x11"},
      {"monitors", std::move(monitors)},
  };
}

void DesktopRail::Handle(MethodCall call, MethodReply reply) {
  if (_paintsInProgress > 0) {
    // Creating or destroying a window with its view must never happen inside a paint.
    _pendingCalls.push_back({std::move(call), std::move(reply)});
    return;
  }
  _handleNow(call, reply);
}

void DesktopRail::_handleNow(const MethodCall& call, const MethodReply& reply) {
  const std::string& method = call.method;
  if (method == "initialize") {
    _initialized = true;
    EnsureRail();
  } else if (method == "configure") {
    _configure(call.arguments);
  } else if (method == "expand") {
    const Value* expanded = call.arguments.get("expanded");
    SetExpanded(expanded && expanded->isBool() ? expanded->asBool() : true);
  } else if (method == "hideMain") {
    if (_enabled && _railWindow) {
      gtk_widget_hide(GTK_WIDGET(_mainWindow));
      _mainVisible = false;
      SetExpanded(false);
    }
  } else if (method == "showMain") {
    PresentMain();
  } else if (method == "quit") {
    g_application_quit(G_APPLICATION(_application));
  } else if (method == "state") {
  } else if (method == "appearance") {
    _appearance(call.arguments, reply);
    return;
  } else {
    reply.notImplemented();
    return;
  }
  reply.success(State());
  Notify();
}

void DesktopRail::_configure(const Value& arguments) {
  const bool oldEnabled = _enabled;
  const std::string oldEdge = _edge;
  const std::string oldMonitor = _monitor;
  if (const Value* v = arguments.get("enabled"); v && v->isBool()) _enabled = v->asBool();
  if (const Value* v = arguments.get("edge"); v && v->isString()) _edge = v->asString();
  if (const Value* v = arguments.get("monitor"); v && v->isString()) _monitor = v->asString();
  if (_edge != "left" && _edge != "right") _edge = oldEdge;
  if (!SaveSettings()) {
    _enabled = oldEnabled;
    _edge = oldEdge;
    _monitor = oldMonitor;
    return;
  }
  if (!_enabled && _railWindow) _removeRail();
  EnsureRail();
  PositionRail();
}

void DesktopRail::_removeRail() {
  PresentMain();
  _expanded = false;
  GtkWidget* window = GTK_WIDGET(_railWindow);
  g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&_railWindow));
  _railWindow = nullptr;
  _railView = nullptr;
  if (_x11()) _releaseGraphicsContext();
  gtk_widget_destroy(window);
  if (_x11()) _releaseGraphicsContext();
}

void DesktopRail::_appearance(const Value& arguments, const MethodReply& reply) {
  const Value* background = arguments.get("background");
  const Value* foreground = arguments.get("foreground");
  if (!background || !foreground || !background->isInt() || !foreground->isInt()) {
    reply.error("arguments", std::string(appearanceFailure));
    return;
  }
  if (!_cssProvider) {
    _cssProvider.reset(gtk_css_provider_new());
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(_cssProvider.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  const auto bg = static_cast<unsigned>(background->asInt() & 0xFFFFFF);
  const auto fg = static_cast<unsigned>(foreground->asInt() & 0xFFFFFF);
  CharPtr sheet(g_strdup_printf(kTitleBarSheet, bg, fg, fg, fg));
  gtk_css_provider_load_from_data(_cssProvider.get(), sheet.get(), -1, nullptr);
  reply.success();
}

void DesktopRail::_releaseGraphicsContext() const {
  if (epoxy_has_egl()) {
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) {
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
  }
  gdk_gl_context_clear_current();
}

void DesktopRail::_schedule(guint& source, GSourceFunc callback) {
  if (source == 0) source = g_idle_add(callback, this);
}

void DesktopRail::_removeSource(guint& source) {
  if (source != 0) g_source_remove(source);
  source = 0;
}

void DesktopRail::_queueMonitorRefresh() {
  _schedule(_monitorsSource, [](gpointer data) -> gboolean {
    auto* self = static_cast<DesktopRail*>(data);
    self->_monitorsSource = 0;
    self->RefreshMonitors();
    self->PositionRail();
    self->Notify();
    return G_SOURCE_REMOVE;
  });
}

void DesktopRail::_monitorsChanged(GdkDisplay*, GdkMonitor*, gpointer self) {
  static_cast<DesktopRail*>(self)->_queueMonitorRefresh();
}

gboolean DesktopRail::_closeMain(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<DesktopRail*>(data);
  if (!self->_enabled || !self->_available || !self->_railWindow) return FALSE;
  gtk_widget_hide(GTK_WIDGET(self->_mainWindow));
  self->_mainVisible = false;
  self->SetExpanded(false);
  return TRUE;
}

gboolean DesktopRail::_closeRail(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<DesktopRail*>(data)->SetExpanded(false);
  return TRUE;
}

gboolean DesktopRail::_windowChanged(GtkWidget*, GdkEventWindowState*, gpointer data) {
  static_cast<DesktopRail*>(data)->QueueWindowState();
  return FALSE;
}

void DesktopRail::_activityChanged(GObject*, GParamSpec*, gpointer data) {
  static_cast<DesktopRail*>(data)->QueueWindowState();
}

void DesktopRail::_windowRealized(GtkWidget* window, gpointer data) {
  auto* self = static_cast<DesktopRail*>(data);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (!clock) return;
  self->_frameClocks.push_back(
      {window, ObjectPtr<GdkFrameClock>(GDK_FRAME_CLOCK(g_object_ref(clock)))});
  g_signal_connect(clock, "before-paint", G_CALLBACK(_beforePaint), self);
  g_signal_connect(clock, "after-paint", G_CALLBACK(_afterPaint), self);
}

void DesktopRail::_windowDestroyed(GtkWidget* window, gpointer data) {
  auto* self = static_cast<DesktopRail*>(data);
  auto& clocks = self->_frameClocks;
  for (auto it = clocks.begin(); it != clocks.end();) {
    if (it->window == window) {
      g_signal_handlers_disconnect_by_data(it->clock.get(), self);
      it = clocks.erase(it);
    } else {
      ++it;
    }
  }
}

void DesktopRail::_beforePaint(GdkFrameClock*, gpointer data) {
  ++static_cast<DesktopRail*>(data)->_paintsInProgress;
}

void DesktopRail::_afterPaint(GdkFrameClock*, gpointer data) {
  auto* self = static_cast<DesktopRail*>(data);
  if (self->_paintsInProgress > 0) --self->_paintsInProgress;
  if (self->_paintsInProgress == 0) self->DispatchPending();
}

}  // namespace pelmora
