// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/binary_messenger.h"
#include "toolkit/exit_response.h"
#include "toolkit/lifecycle_state.h"
#include "toolkit/project.h"
#include "toolkit/task.h"
#include "toolkit/view.h"

namespace pelmora {

class AppContext;
class GtkPlatformServices;
class UrlOpenerPlugin;

// The one engine of the process: it loads the application library of a Project, runs its entry
// point `pelmora_app_main` and connects it with the host through a BinaryMessenger pair (the
// host holds messenger(), the application its AppContext's).
//
// Host start-up: create(project) -> createView() (the main view) -> put it into the window ->
// realise it (the engine then starts the application from the main loop) -> registerUrlOpener()
// -> messenger() for the host's channels. Closing the main view's window asks the application
// (requestAppExit) and destroys the window only when it answers Exit. dispose() tells the
// application that it is detached, lets it shut down and unloads it; the host calls it after
// destroying its windows. The library is opened so that it stays mapped after dlclose: callbacks
// the application left queued on the main loop must never run into unmapped code.
// Views hold shared references to their engine. Main thread only.
class Engine : public std::enable_shared_from_this<Engine> {
 public:
  static constexpr std::int64_t mainViewId = 0;

  // Throws Failure(State) while another engine of the process has not been disposed.
  static std::shared_ptr<Engine> create(Project project);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const Project& project() const { return _project; }
  BinaryMessenger& messenger() { return *_hostMessenger; }

  // A new view with a floating reference. The first is the main view (id mainViewId); later ones
  // get increasing ids. The application is told about each new view, and about each destroyed one.
  PelmoraView* createView();
  PelmoraView* mainView() const { return findView(mainViewId); }
  PelmoraView* findView(std::int64_t id) const;
  // Live views in creation order.
  std::vector<PelmoraView*> views() const;

  // Loads the library and runs its entry point once; later calls do nothing. Throws
  // Failure(FileSystem) when the library cannot be loaded and Failure(Format) when it has no
  // entry point. Realising the main view calls it from the main loop.
  void start();
  bool started() const { return _context != nullptr; }

  // Lets the application open links in the desktop's default handler.
  void registerUrlOpener();

  // Tells the application its lifecycle state (a plain message on lifecycleChannel). The last
  // state sent is also the state an application starts with.
  void sendLifecycleState(LifecycleState state);
  LifecycleState lifecycleState() const { return _lifecycle; }
  // Asks the application whether it may exit. Exit when it is not running, has no handler or
  // fails to answer.
  Task<ExitResponse> requestAppExit();

  void dispose();
  bool disposed() const { return _disposed; }

  // For PelmoraView.
  void viewRealized(PelmoraView* view);
  void viewDestroyed(std::int64_t id);
  // Returns true when the close is handled here (asked of the application), false when the
  // window may close at once.
  bool handleCloseRequest(GtkWindow* window);

  static constexpr const char* platformChannel = "pelmora/platform";

 private:
  explicit Engine(Project project);
  void _notifyViews(bool added, std::int64_t id);

  struct ViewEntry {
    std::int64_t id;
    PelmoraView* view;  // weak: the view tells us when it goes
  };

  Project _project;
  std::unique_ptr<BinaryMessenger> _hostMessenger;
  std::unique_ptr<BinaryMessenger> _appMessenger;
  std::vector<ViewEntry> _views;
  std::int64_t _nextViewId = mainViewId;
  std::unique_ptr<GtkPlatformServices> _services;
  std::unique_ptr<AppContext> _context;
  std::unique_ptr<UrlOpenerPlugin> _urlOpener;
  LifecycleState _lifecycle = LifecycleState::Inactive;
  void* _library = nullptr;
  bool _startQueued = false;
  std::shared_ptr<bool> _exitPending = std::make_shared<bool>(false);
  bool _disposed = false;
};

}  // namespace pelmora
