// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop/desktop_host.h"

#include <glibmm/main.h>
#include <gtkmm/bin.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <utility>

#include "app/navigation/editor_navigation.h"
#include "app/navigation/navigator_key.h"
#include "app/screens/pelmora_app.h"
#include "app/screens/rail/rail_screen.h"
#include "app/services/notes_controller.h"

namespace pelmora {
namespace {

Gtk::Bin* viewBin(const AppContext::ViewInfo& view) {
  return Glib::wrap(GTK_BIN(view.widget));
}

// Removing only orphans a managed widget; the view's content ends with it.
void removeContent(Gtk::Bin& bin) {
  if (Gtk::Widget* child = bin.get_child()) {
    bin.remove();
    delete child;
  }
}

// Runs `done` once the next frame of `widget` has been drawn (at once when it is not shown).
void afterNextFrame(GtkWidget* widget, std::function<void()> done) {
  auto* callback = new std::function<void()>(std::move(done));
  gtk_widget_add_tick_callback(
      widget,
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      callback, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

DesktopHost::DesktopHost(AppContext& context, NotesController& controller,
                         DesktopChannelController& desktop,
                         std::shared_ptr<NavigatorKey> navigatorKey,
                         std::shared_ptr<EditorNavigation> editors, Options options)
    : _context(context),
      _controller(controller),
      _desktop(desktop),
      _navigatorKey(std::move(navigatorKey)),
      _editors(std::move(editors)),
      _options(std::move(options)) {}

DesktopHost::~DesktopHost() {
  stop();
}

void DesktopHost::start() {
  if (_running) return;
  _running = true;
  _desktop.onOpen = [this](RevisionPtr revision) { detach(open(std::move(revision))); };
  _desktop.onConflicts = [this] { detach(conflicts()); };
  _desktopListener = _desktop.addListener([this] { _changed(); });
  _viewObserver = _context.observeViews([this](AppContext::ViewChange change, std::int64_t id) {
    if (change == AppContext::ViewChange::Removed) {
      _roots.erase(id);
      if (id == _appearanceView) {
        _appearance.reset();
        _appearanceView = -1;
      }
    }
    _changed();
  });
  _lifecycleObserver = _context.observeLifecycle([this](LifecycleState state) {
    for (const auto& [id, main] : _roots) {
      if (PelmoraApp* app = root(id)) app->onLifecycle(state);
    }
  });
  // stop() takes the handler away again before this object goes.
  _context.setExitRequestHandler([this] { return requestExit(); });
  _changed();
}

void DesktopHost::stop() {
  if (!_running) return;
  _running = false;
  _lifetime.invalidate();
  _context.setExitRequestHandler({});
  _desktop.onOpen = nullptr;
  _desktop.onConflicts = nullptr;
  _desktopListener.reset();
  _viewObserver.reset();
  _lifecycleObserver.reset();
  _appearance.reset();
  // The roots use the controllers: they go first.
  for (const auto& view : _context.views()) removeContent(*viewBin(view));
  _roots.clear();
}

PelmoraApp* DesktopHost::root(std::int64_t id) const {
  for (const auto& view : _context.views()) {
    if (view.id == id) return dynamic_cast<PelmoraApp*>(viewBin(view)->get_child());
  }
  return nullptr;
}

void DesktopHost::_changed() {
  if (!_running) return;
  _build();
  const std::int64_t focused = _desktop.focusedViewId();
  if (focused == _focusedViewId) return;
  _focusedViewId = focused;
  if (focused < 0) return;
  for (const auto& view : _context.views()) {
    if (view.id != focused) continue;
    afterNextFrame(view.widget, [this, alive = _lifetime.token(), focused] {
      if (alive && _focusedViewId == focused) _focusView(focused);
    });
  }
}

void DesktopHost::_build() {
  const std::int64_t mainId = _desktop.mainViewId();
  for (const auto& view : _context.views()) {
    const bool main = view.id == mainId;
    auto known = _roots.find(view.id);
    if (known != _roots.end() && known->second == main && viewBin(view)->get_child()) continue;
    _buildRoot(view, main);
  }
}

void DesktopHost::_buildRoot(const AppContext::ViewInfo& view, bool main) {
  Gtk::Bin* bin = viewBin(view);
  if (view.id == _appearanceView) {
    _appearance.reset();
    _appearanceView = -1;
  }
  removeContent(*bin);
  PelmoraAppOptions options;
  options.controller = &_controller;
  options.assetsDir = _options.assetsDir;
  options.platform = _options.platform;
  options.imageClipboard = _options.imageClipboard;
  options.documentClipboard = _options.documentClipboard;
  options.mainWindow = main;
  options.windowFrame = main;
  if (main) {
    options.desktop = &_desktop;
    options.navigatorKey = _navigatorKey;
    options.editors = _editors;
  } else {
    options.home = [this](PelmoraApp& app) -> Gtk::Widget* {
      return Gtk::make_managed<RailScreen>(app, _controller, _desktop);
    };
  }
  auto* root = Gtk::make_managed<PelmoraApp>(std::move(options));
  root->show();
  bin->add(*root);
  _roots[view.id] = main;
  // A window that starts hidden counts as away, so that showing it syncs.
  root->onLifecycle(_context.lifecycleState());
  if (main) {
    _appearance = std::make_unique<WindowAppearance>(*root, _context.messenger());
    _appearanceView = view.id;
  }
}

void DesktopHost::_focusView(std::int64_t id) {
  PelmoraApp* app = root(id);
  if (!app) return;
  auto* window = dynamic_cast<Gtk::Window*>(app->get_toplevel());
  if (!window) return;
  Gtk::Widget* focus = window->get_focus();
  if (focus && focus->is_ancestor(*app)) return;
  // The first control of the view's content, as Tab would find it.
  if (!app->child_focus(Gtk::DIR_TAB_FORWARD)) app->grab_focus();
}

Task<void> DesktopHost::open(RevisionPtr revision) {
  if (!_controller.ready() || _controller.busy()) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  if (revision) {
    const std::vector<std::string> keys = _controller.notebook().conflicts();
    if (std::find(keys.begin(), keys.end(), revision->key()) != keys.end()) {
      co_await conflicts();
      co_return;
    }
  }
  co_await _desktop.showMain();
  if (!alive) co_return;
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  std::string section = "note";
  co_await _editors->open(_controller, std::move(revision), false, std::move(section));
}

Task<void> DesktopHost::conflicts() {
  const LifetimeGuard::Token alive = _lifetime.token();
  co_await _desktop.showMain();
  if (!alive) co_return;
  if (_navigatorKey && _navigatorKey->stack()) _editors->openConflicts(_controller);
}

Task<ExitResponse> DesktopHost::requestExit() {
  if (!_desktop.available() || !_desktop.enabled()) co_return ExitResponse::Exit;
  co_await _desktop.hideMain();
  co_return ExitResponse::Cancel;
}

}  // namespace pelmora
