// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_startup.h"

#include <gtkmm/bin.h>
#include <gtkmm/clipboard.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/config/bundle_fonts.h"
#include "app/desktop/desktop_channel_controller.h"
#include "app/desktop/desktop_host.h"
#include "app/navigation/editor_navigation.h"
#include "app/navigation/navigator_key.h"
#include "app/screens/app_screen_factory.h"
#include "app/screens/home/home_screen.h"
#include "app/screens/pelmora_app.h"
#include "app/screens/startup_failure_screen.h"
#include "app/services/clipboard_exchange.h"
#include "app/services/document_clipboard.h"
#include "app/services/failure_text.h"
#include "app/services/image_clipboard.h"
#include "app/services/local_store.h"
#include "app/services/notes_controller.h"
#include "app/services/platform_folder_gateway.h"
#include "app/widgets/brand_images.h"
#include "toolkit/failure.h"
#include "toolkit/license_registry.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

struct LicenseAsset {
  const char* name;
  const char* path;  // below the asset folder
};

constexpr LicenseAsset kLicenses[] = {
    {"Noto Sans", "fonts/OFL.txt"},
    {"Noto Color Emoji", "fonts/OFL.txt"},
    {"Noto Sans CJK (PDF export)", "pdf_fonts/OFL-CJK.txt"},
    {"gtk-layer-shell (Linux)", "licenses/gtk-layer-shell.txt"},
};

std::string readAsset(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || text.str().empty()) throw Failure::fileSystem("Asset missing", path.string());
  return text.str();
}

// Reads the licence texts and registers the bundled fonts, both of which touch the disk.
struct BundleAssets {
  std::vector<std::string> licenseTexts;
};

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

}  // namespace

AppStartup::AppStartup(AppContext& context) : _context(context) {
  _shutdownObserver = _context.observeShutdown([this] { _shutdown(); });
  _launcher = std::make_unique<MethodChannel>(_context.messenger(), "app.tarvo.pelmora/launcher");
  _launcher->setMethodCallHandler([this](MethodCall call, MethodReply reply) {
    if (call.method != "newEntry") {
      reply.notImplemented();
      return;
    }
    reply.success();
    _newEntry();
  });
  _clipboardChannel = std::make_unique<MethodChannel>(_context.messenger(), kImageClipboardChannel);
  _imageClipboard = std::make_unique<ImageClipboard>(*_clipboardChannel);
  _documentClipboard = std::make_unique<DocumentClipboard>(
      *_clipboardChannel, [](const std::string& text) { Gtk::Clipboard::get()->set_text(text); });
  const std::vector<std::string>& arguments = _context.arguments();
  _newEntryPending =
      std::find(arguments.begin(), arguments.end(), "--new-entry") != arguments.end();
}

AppStartup::~AppStartup() = default;

Task<void> AppStartup::run() {
  std::string failure;
  const LifetimeGuard::Token alive = _lifetime.token();
  try {
    co_await _start();
    co_return;
  } catch (...) {
    failure = workspaceFailureMessage(std::current_exception());
  }
  if (alive) _showFailure(failure);
}

Task<void> AppStartup::_start() {
  const LifetimeGuard::Token alive = _lifetime.token();
  auto loadAssets = [assets = _context.assetsDir()] {
    BundleAssets loaded;
    for (const LicenseAsset& license : kLicenses) {
      loaded.licenseTexts.push_back(readAsset(assets / license.path));
    }
    // Without the bundled faces the desktop's fonts are used, which is no reason not to start.
    BundleFonts::registerFrom(assets);
    return loaded;
  };
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  std::string workerName = "startup-assets";
  BundleAssets assets = co_await runInWorker(std::move(loadAssets), std::move(workerName));
  if (!alive) co_return;
  for (std::size_t i = 0; i < assets.licenseTexts.size(); ++i) {
    LicenseRegistry::add(kLicenses[i].name, std::move(assets.licenseTexts[i]));
  }
  BundleFonts::refreshFontMap();
  co_await BrandImages::load(_context.assetsDir());
  if (!alive) co_return;

  FileLocalStore store = co_await createLocalStore();
  if (!alive) co_return;
  auto folders =
      std::make_shared<PlatformFolderGateway>(&_context.platform().files, Clock::system());
  DiaryUnlockCache::LifecycleFeed lifecycle = [&context = _context](auto observer) {
    return context.observeLifecycle(std::move(observer));
  };
  _controller = std::make_unique<NotesController>(std::move(store), folders, Clock::system(),
                                                  std::move(lifecycle));
  // A failed load is no start-up failure: the home screen shows it and offers a retry.
  co_await _controller->initialize();
  if (!alive) co_return;

  // The first state of the edge bar is known before anything is drawn.
  _desktop = std::make_unique<DesktopChannelController>(_context.messenger());
  co_await _desktop->initialize();
  if (!alive) co_return;

  _navigatorKey = std::make_shared<NavigatorKey>();
  _editors = std::make_shared<EditorNavigation>(std::make_shared<AppScreenFactory>());
  _host = std::make_unique<DesktopHost>(
      _context, *_controller, *_desktop, _navigatorKey, _editors,
      DesktopHost::Options{.assetsDir = _context.assetsDir(),
                           .platform = &_context.platform(),
                           .imageClipboard = _imageClipboard.get(),
                           .documentClipboard = _documentClipboard.get()});
  _host->start();
  if (_newEntryPending) _newEntry();
}

void AppStartup::_newEntry() {
  _newEntryPending = true;
  for (const auto& view : _context.views()) {
    if (view.id != AppContext::mainViewId()) continue;
    auto* root = dynamic_cast<PelmoraApp*>(viewBin(view)->get_child());
    auto* home = root ? dynamic_cast<HomeScreen*>(root->stack().root()) : nullptr;
    if (!home) return;  // not shown yet: the start opens it
    _newEntryPending = false;
    home->newEntry();
  }
}

void AppStartup::_showFailure(const std::string& text) {
  _failed = true;
  for (const auto& view : _context.views()) {
    if (view.id != AppContext::mainViewId()) continue;
    Gtk::Bin* bin = viewBin(view);
    removeContent(*bin);
    auto* screen = Gtk::make_managed<StartupFailureScreen>(text);
    screen->show();
    bin->add(*screen);
  }
}

void AppStartup::_shutdown() {
  _launcher.reset();
  if (_host) _host->stop();
  _host.reset();
  // The roots use the controller: they go first.
  for (const auto& view : _context.views()) {
    Gtk::Bin* bin = viewBin(view);
    removeContent(*bin);
  }
  _editors.reset();
  _desktop.reset();
  _controller.reset();
}

}  // namespace pelmora
