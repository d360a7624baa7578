// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/binary_messenger.h"
#include "toolkit/exit_response.h"
#include "toolkit/lifecycle_state.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/method_channel.h"
#include "toolkit/observer_list.h"
#include "toolkit/platform_services.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

class Engine;

// What the application library receives from the engine in its entry point
//   extern "C" void pelmora_app_main(pelmora::AppContext* context);
// The context lives from that call until the engine's dispose(), which first reports the
// Detached state and runs the shutdown observers; the application must drop every Subscription
// and channel it holds by then.
//
// Observers are called on the main loop, never inside the call that caused the change; view
// changes arrive after the fact, so an observer reads views() for the current set.
// Main thread only.
class AppContext {
 public:
  struct ViewInfo {
    std::int64_t id;
    GtkWidget* widget;  // a GtkBin (PelmoraView): the application adds its content with
                        // gtk_container_add, or through gtkmm's Glib::wrap
  };
  enum class ViewChange { Added, Removed };

  AppContext(Engine& engine, BinaryMessenger& messenger, PlatformServices services);
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The entry-point arguments the host passed on (the program's arguments after its name).
  const std::vector<std::string>& arguments() const;
  const std::filesystem::path& assetsDir() const;
  // The application's end of the channels to the host.
  BinaryMessenger& messenger() { return _messenger; }
  PlatformServices& platform() { return _services; }

  std::vector<ViewInfo> views() const;
  static std::int64_t mainViewId();
  Subscription observeViews(std::function<void(ViewChange, std::int64_t id)> observer);

  // The last state the host reported (also before the application started); Inactive when it
  // has reported none.
  LifecycleState lifecycleState() const { return _state; }
  // Called with each new state (unchanged repeats are not reported).
  Subscription observeLifecycle(std::function<void(LifecycleState)> observer);

  // Answers the host's exit requests; without a handler the application may exit. A handler
  // that fails counts as Exit, so that a broken handler never keeps the window from closing.
  void setExitRequestHandler(std::function<Task<ExitResponse>()> handler);

  // Called once by Engine::dispose(), after the Detached state has been reported.
  Subscription observeShutdown(std::function<void()> observer);

  // For Engine.
  void viewChanged(ViewChange change, std::int64_t id);
  void detach();

 private:
  void _setState(LifecycleState state);

  Engine& _engine;
  BinaryMessenger& _messenger;
  PlatformServices _services;
  LifecycleState _state = LifecycleState::Inactive;
  ObserverList<ViewChange, std::int64_t> _viewObservers;
  ObserverList<LifecycleState> _lifecycleObservers;
  ObserverList<> _shutdownObservers;
  std::function<Task<ExitResponse>()> _exitHandler;
  MethodChannel _platformChannel;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
