// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/engine.h"

#include <dlfcn.h>

#include <algorithm>

#include "toolkit/app_context.h"
#include "toolkit/failure.h"
#include "toolkit/gtk_platform_services.h"
#include "toolkit/main_context.h"
#include "toolkit/method_channel.h"
#include "toolkit/url_opener_plugin.h"

namespace pelmora {

namespace {

using EntryPoint = void (*)(AppContext*);

std::weak_ptr<Engine>& currentEngine() {
  static std::weak_ptr<Engine> engine;
  return engine;
}

// Keeps a window alive (and tells when it is gone) across the awaited answer.
struct WindowRef {
  GtkWidget* window;
  explicit WindowRef(GtkWidget* w) : window(w) {
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
  }
  ~WindowRef() {
    if (window) {
      g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    }
  }
  WindowRef(const WindowRef&) = delete;
  WindowRef& operator=(const WindowRef&) = delete;
};

Task<void> closeIfAllowed(std::shared_ptr<Engine> engine, std::shared_ptr<WindowRef> window,
                          std::shared_ptr<bool> pending) {
  ExitResponse response = co_await engine->requestAppExit();
  *pending = false;
  if (response == ExitResponse::Exit && window->window) gtk_widget_destroy(window->window);
}

}  // namespace

std::shared_ptr<Engine> Engine::create(Project project) {
  if (auto existing = currentEngine().lock(); existing && !existing->disposed()) {
    throw Failure::state("The process already has an engine");
  }
  std::shared_ptr<Engine> engine(new Engine(std::move(project)));
  currentEngine() = engine;
  return engine;
}

Engine::Engine(Project project) : _project(std::move(project)) {
  std::tie(_hostMessenger, _appMessenger) = BinaryMessenger::createPair();
  _services = std::make_unique<GtkPlatformServices>(*_appMessenger, [this]() -> GtkWindow* {
    PelmoraView* main = mainView();
    GtkWidget* top = main ? gtk_widget_get_toplevel(GTK_WIDGET(main)) : nullptr;
    return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  });
}

Engine::~Engine() {
  dispose();
}

PelmoraView* Engine::createView() {
  std::int64_t id = _nextViewId++;
  PelmoraView* view = pelmora_view_new(shared_from_this(), id);
  _views.push_back({id, view});
  _notifyViews(true, id);
  return view;
}

PelmoraView* Engine::findView(std::int64_t id) const {
  for (const auto& entry : _views) {
    if (entry.id == id) return entry.view;
  }
  return nullptr;
}

std::vector<PelmoraView*> Engine::views() const {
  std::vector<PelmoraView*> result;
  for (const auto& entry : _views) result.push_back(entry.view);
  return result;
}

void Engine::start() {
  if (_context || _disposed) return;
  const auto& path = _project.library();
  // RTLD_NODELETE: see the class comment.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    throw Failure::fileSystem("Cannot load the application library", path.string());
  }
  auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "pelmora_app_main"));
  if (!entry) {
    dlclose(library);
    throw Failure::format("The application library has no entry point");
  }
  _library = library;
  _context = std::make_unique<AppContext>(*this, *_appMessenger, _services->services());
  entry(_context.get());
}

void Engine::registerUrlOpener() {
  if (!_urlOpener)
    _urlOpener = std::make_unique<UrlOpenerPlugin>(*_hostMessenger,
                                                   [this] { return _services->parentWindow(); });
}

void Engine::sendLifecycleState(LifecycleState state) {
  _lifecycle = state;
  std::string_view text = lifecycleStateText(state);
  _hostMessenger->send(lifecycleChannel, Bytes(text.begin(), text.end()));
}

Task<ExitResponse> Engine::requestAppExit() {
  if (!_context) co_return ExitResponse::Exit;
  MethodChannel channel(*_hostMessenger, platformChannel);
  auto asking = channel.call("requestAppExit");
  MethodResult result = co_await std::move(asking);
  const Value* response = result.value().get("response");
  co_return response&&* response == Value("cancel") ? ExitResponse::Cancel : ExitResponse::Exit;
}

void Engine::dispose() {
  if (_disposed) return;
  _disposed = true;
  _urlOpener.reset();
  if (_context) {
    _context->detach();
    _context.reset();
  }
  // Drops every handler the application installed; late answers to it are dropped as well.
  _appMessenger.reset();
  if (_library) {
    dlclose(_library);
    _library = nullptr;
  }
}

void Engine::viewRealized(PelmoraView* view) {
  if (pelmora_view_get_id(view) != mainViewId || _startQueued || _context) return;
  _startQueued = true;
  // Never inside realize: the application builds its widgets into the view right away.
  postToMainContext([weak = weak_from_this()] {
    auto engine = weak.lock();
    if (!engine) return;
    try {
      engine->start();
    } catch (const Failure& failure) {
      g_critical("pelmora: %s", failure.message().c_str());
    }
  });
}

void Engine::viewDestroyed(std::int64_t id) {
  std::erase_if(_views, [id](const ViewEntry& e) { return e.id == id; });
  _notifyViews(false, id);
}

bool Engine::handleCloseRequest(GtkWindow* window) {
  if (!_context || _disposed) return false;
  if (*_exitPending) return true;  // one question at a time
  *_exitPending = true;
  pelmora::detach(closeIfAllowed(shared_from_this(),
                                 std::make_shared<WindowRef>(GTK_WIDGET(window)), _exitPending));
  return true;
}

void Engine::_notifyViews(bool added, std::int64_t id) {
  if (_context) {
    _context->viewChanged(added ? AppContext::ViewChange::Added : AppContext::ViewChange::Removed,
                          id);
  }
}

}  // namespace pelmora
