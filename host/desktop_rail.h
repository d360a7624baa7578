// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/monitors.h"
#include "host/rail_settings.h"
#include "toolkit/engine.h"
#include "toolkit/glib_handles.h"
#include "toolkit/method_channel.h"
#include "toolkit/view.h"

namespace pelmora {

// The host side of the screen-edge bar and of the desktop channel "app.tarvo.pelmora/desktop".
//
// It owns the bar's settings ("desktop.ini"), the monitor list, the bar window (a layer-shell
// surface under Wayland, a kept-above utility window under X11) with a second view on the main
// view's engine, the main window's close handling while the bar is on, and the window-state
// tracking that drives the lifecycle messages. Channel replies carry the state map (State());
// "changed" follows every handled call, monitor refresh and window-state evaluation once the
// application has called "initialize". Signal bursts collapse into one idle callback of each kind.
//
// One instance per process, created by the host at first activation with the application, the
// main window (a reference is held) and the main view (whose engine must outlive this object).
// Destroying it disconnects everything, answers queued calls with "closing", and leaves the bar
// window to be destroyed with the other application windows. GTK main thread only.
class DesktopRail {
 public:
  DesktopRail(GtkApplication* application, GtkWindow* mainWindow, PelmoraView* mainView);
  ~DesktopRail();
  DesktopRail(const DesktopRail&) = delete;
  DesktopRail& operator=(const DesktopRail&) = delete;

  static constexpr const char* channelName = "app.tarvo.pelmora/desktop";
  static constexpr const char* appearanceFailure = "Invalid window appearance";
  static constexpr const char* closingMessage = "Application is closing";

  void ReadSettings();
  bool SaveSettings();
  void RefreshMonitors();
  void EnsureRail();
  void PositionRail();
  void SetExpanded(bool value);
  void PresentMain();
  void Notify();
  void QueueWindowState();
  void DispatchPending();
  void WatchPaint(GtkWidget* window);
  ValueMap State() const;
  void Handle(MethodCall call, MethodReply reply);

  // The bar window, or null while there is none (for the host and for tests).
  GtkWindow* railWindow() const { return _railWindow; }
  PelmoraView* railView() const { return _railView; }

 private:
  struct PendingCall {
    MethodCall call;
    MethodReply reply;
  };
  struct WatchedClock {
    GtkWidget* window;
    ObjectPtr<GdkFrameClock> clock;
  };

  void _handleNow(const MethodCall& call, const MethodReply& reply);
  void _configure(const Value& arguments);
  void _appearance(const Value& arguments, const MethodReply& reply);
  void _removeRail();
  void _evaluateWindowState();
  void _queueMonitorRefresh();
  void _sendLifecycle();
  bool _x11() const { return !_wayland && _x11Display; }
  void _releaseGraphicsContext() const;
  void _schedule(guint& source, GSourceFunc callback);
  static void _removeSource(guint& source);

  static void _monitorsChanged(GdkDisplay*, GdkMonitor*, gpointer self);
  static gboolean _closeMain(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean _closeRail(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean _windowChanged(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void _activityChanged(GObject*, GParamSpec*, gpointer self);
  static void _windowRealized(GtkWidget* window, gpointer self);
  static void _windowDestroyed(GtkWidget* window, gpointer self);
  static void _beforePaint(GdkFrameClock*, gpointer self);
  static void _afterPaint(GdkFrameClock*, gpointer self);

  GtkApplication* _application;
  GtkWindow* _mainWindow;
  PelmoraView* _mainView;
  std::shared_ptr<Engine> _engine;
  GtkWindow* _railWindow = nullptr;
  PelmoraView* _railView = nullptr;
  std::unique_ptr<MethodChannel> _channel;
  ObjectPtr<GtkCssProvider> _cssProvider;
  bool _enabled = false;
  bool _expanded = false;
  bool _initialized = false;
  bool _available = false;
  bool _wayland = false;
  bool _x11Display = false;
  bool _mainVisible = true;
  std::string _edge = "right";
  std::string _monitor;
  std::string _error;
  RailSettingsFile _settings;
  MonitorList _monitors;
  GdkDisplay* _display;
  gulong _monitorAddedHandler = 0;
  gulong _monitorRemovedHandler = 0;
  guint _monitorsSource = 0;
  guint _windowStateSource = 0;
  std::int64_t _focusedViewId = -1;
  int _paintsInProgress = 0;
  guint _dispatchSource = 0;
  std::vector<PendingCall> _pendingCalls;
  std::vector<WatchedClock> _frameClocks;
};

}  // namespace pelmora
