// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "app/desktop/desktop_channel_controller.h"
#include "app/desktop/window_appearance.h"
#include "toolkit/app_context.h"
#include "toolkit/exit_response.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

class DocumentClipboard;
class EditorNavigation;
class ImageClipboard;
class NavigatorKey;
class NotesController;
class PelmoraApp;

// The root of the user interface in every view of the engine: the main view ("mainViewId" of
// the desktop state, 0 without one) gets the full application with the home screen and reports
// its colours through WindowAppearance; every other view gets the edge-bar screen. It follows the
// desktop controller and the engine's views, moves the keyboard focus to the view the host
// reports as focused (only when that id changes), answers the exit request (while the bar is on
// and available, the main window is hidden instead), and opens entries and the conflicts screen
// in the main window on behalf of the bar. Everything it is given must outlive it; `stop` undoes
// every registration before the controllers go. Main thread only.
class DesktopHost {
 public:
  struct Options {
    std::filesystem::path assetsDir;
    PlatformServices* platform = nullptr;
    // The host's clipboard of pictures and documents, for every window.
    const ImageClipboard* imageClipboard = nullptr;
    const DocumentClipboard* documentClipboard = nullptr;
  };

  DesktopHost(AppContext& context, NotesController& controller, DesktopChannelController& desktop,
              std::shared_ptr<NavigatorKey> navigatorKey, std::shared_ptr<EditorNavigation> editors,
              Options options);
  ~DesktopHost();
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Builds the roots of the current views and starts following the controllers and the engine.
  void start();
  // Removes every root and registration; the host does nothing afterwards.
  void stop();

  // The window root shown in view `id`, or null.
  PelmoraApp* root(std::int64_t id) const;

  // Opens `revision` (null: a new entry) in the main window, or the conflicts screen when the
  // entry is in conflict. Only while the notes controller is ready and not busy.
  Task<void> open(RevisionPtr revision);
  Task<void> conflicts();
  Task<ExitResponse> requestExit();

 private:
  void _changed();
  void _build();
  void _buildRoot(const AppContext::ViewInfo& view, bool main);
  void _focusView(std::int64_t id);

  AppContext& _context;
  NotesController& _controller;
  DesktopChannelController& _desktop;
  std::shared_ptr<NavigatorKey> _navigatorKey;
  std::shared_ptr<EditorNavigation> _editors;
  Options _options;
  // Which kind of root each view shows: true for the main application.
  std::map<std::int64_t, bool> _roots;
  std::unique_ptr<WindowAppearance> _appearance;
  std::int64_t _appearanceView = -1;
  std::int64_t _focusedViewId = -1;
  bool _running = false;
  Subscription _desktopListener;
  Subscription _viewObserver;
  Subscription _lifecycleObserver;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
