// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/app_context.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/method_channel.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

class DesktopChannelController;
class DesktopHost;
class DocumentClipboard;
class EditorNavigation;
class ImageClipboard;
class NavigatorKey;
class NotesController;
class PlatformFolderGateway;

// The application's start: licence notices, bundled fonts and brand images, the local store, the
// folder gateway and the notes controller, its first load, the desktop controller (which asks
// the host for the edge bar's state), then the desktop host with one window root per view. When a
// step fails, the main view shows the start-up failure screen instead and nothing else runs.
// Lives from the entry point until the engine shuts down, and keeps everything it created alive
// until then. The desktop's "New entry" action (the argument "--new-entry" on the first start, the
// call "newEntry" on the launcher channel later) opens a new entry from the main window's home
// screen once it is shown. Main thread only.
class AppStartup {
 public:
  explicit AppStartup(AppContext& context);
  ~AppStartup();
  AppStartup(const AppStartup&) = delete;
  AppStartup& operator=(const AppStartup&) = delete;

  // Runs the steps; never fails (a failure becomes the failure screen).
  Task<void> run();
  bool failed() const { return _failed; }

 private:
  Task<void> _start();
  void _showFailure(const std::string& text);
  void _shutdown();
  // Opens a new entry from the main window's home screen, or once that is shown.
  void _newEntry();

  AppContext& _context;
  std::unique_ptr<NotesController> _controller;
  std::unique_ptr<DesktopChannelController> _desktop;
  std::unique_ptr<DesktopHost> _host;
  std::shared_ptr<NavigatorKey> _navigatorKey;
  std::shared_ptr<EditorNavigation> _editors;
  bool _failed = false;
  bool _newEntryPending = false;
  std::unique_ptr<MethodChannel> _launcher;
  // The host's clipboard of pictures and documents, shared by every window.
  std::unique_ptr<MethodChannel> _clipboardChannel;
  std::unique_ptr<ImageClipboard> _imageClipboard;
  std::unique_ptr<DocumentClipboard> _documentClipboard;
  Subscription _shutdownObserver;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
