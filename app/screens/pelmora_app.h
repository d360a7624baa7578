// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/config/pelmora_theme.h"
#include "app/config/system_color_scheme.h"
#include "app/config/window_language.h"
#include "app/desktop/desktop_controller.h"
#include "app/navigation/editor_navigation.h"
#include "app/navigation/navigator_key.h"
#include "app/navigation/screen_stack.h"
#include "app/widgets/kit/message_bar.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/clock.h"
#include "toolkit/lifecycle_state.h"
#include "toolkit/observer_list.h"
#include "toolkit/platform_services.h"
#include "toolkit/subscription.h"

namespace pelmora {

class DocumentClipboard;
class ImageClipboard;
class NotesController;
class PelmoraApp;

// What a window root is built from. `controller` and `editors` must outlive the window; so must
// `desktop` when set (only the main window has one).
struct PelmoraAppOptions {
  NotesController* controller = nullptr;
  DesktopController* desktop = nullptr;
  // Shared with the desktop host so that it can open screens in this window; none: a private one.
  std::shared_ptr<NavigatorKey> navigatorKey;
  // The editor navigation to use; none: the window makes its own from `editorScreens`.
  std::shared_ptr<EditorNavigation> editors;
  std::shared_ptr<EditorScreenFactory> editorScreens;
  // Builds the first screen (a managed widget) in place of the home screen; called again when
  // the language or theme changes, so that the screen shows the new texts.
  std::function<Gtk::Widget*(PelmoraApp&)> home;
  // The bundle's asset folder (brand images).
  std::filesystem::path assetsDir;
  // The window follows the application's lifecycle (sync on return).
  bool mainWindow = false;
  // The content is wrapped in the desktop window-appearance frame.
  bool windowFrame = false;
  // The time source of the window's widgets (due badges); none: the system clock. Must outlive
  // the window.
  Clock* clock = nullptr;
  // The desktop's file dialogs, link opener and licence page; none where the window has no
  // desktop (then the screens offer nothing that needs them). Must outlive the window.
  PlatformServices* platform = nullptr;
  // The host's clipboard of pictures and documents; none where the window has no host (then
  // the document editor pastes and copies plain text only). Must outlive the window.
  const ImageClipboard* imageClipboard = nullptr;
  const DocumentClipboard* documentClipboard = nullptr;
};

// The root of one window: its theme, its language, its screen stack and its editor navigation.
// The appearance comes from the notebook's shared settings (theme, language, custom colours) and
// is rebuilt only when that triple changes, or when the desktop's dark preference flips while the
// theme follows the system; screens are told through observeAppearance and the root screen is
// built again. Ctrl+Q closes the main window as its close button does. Main thread only.
class PelmoraApp : public Gtk::Overlay, public WindowContext {
 public:
  struct Appearance {
    std::string theme;     // "light", "dark" or anything else for the system's choice
    std::string language;  // language code
    std::string palette;   // canonical text of [colors, customColors]

    bool operator==(const Appearance&) const = default;
  };

  explicit PelmoraApp(PelmoraAppOptions options);
  ~PelmoraApp() override;

  // The window root that holds `widget`, or null when it is not inside one.
  static PelmoraApp* of(const Gtk::Widget& widget);
  // The appearance triple of a notebook's settings.
  static Appearance readAppearance(const NotesController& controller);

  NotesController& controller() const { return *_options.controller; }
  DesktopController* desktop() const { return _options.desktop; }
  const WindowLanguage& language() const override { return _language; }
  const PelmoraTheme& theme() const override { return _theme; }
  const std::filesystem::path& assetsDir() const { return _options.assetsDir; }
  ScreenStack& stack() { return _stack; }
  EditorNavigation& editors() { return *_editors; }
  const Appearance& appearance() const { return _appearance; }
  bool mainWindow() const { return _options.mainWindow; }
  bool windowFrame() const { return _options.windowFrame; }
  Clock& clock() const { return _options.clock ? *_options.clock : Clock::system(); }
  PlatformServices* platform() const { return _options.platform; }
  const ImageClipboard* imageClipboard() const { return _options.imageClipboard; }
  const DocumentClipboard* documentClipboard() const { return _options.documentClipboard; }
  // The style class that scopes this window's style sheet; dialogs of this window add it too.
  const std::string& styleClass() const override { return _styleClass; }
  void showMessage(const std::string& text) override { _messages.present(text); }
  const MessageBar& messages() const { return _messages; }

  // Told after the theme or the language changed and the root screen was rebuilt.
  Subscription observeAppearance(std::function<void()> observer) {
    return _appearanceObservers.add(std::move(observer));
  }

  // Told of every lifecycle state the window receives through onLifecycle.
  Subscription observeLifecycle(std::function<void(LifecycleState)> observer) {
    return _lifecycleObservers.add(std::move(observer));
  }

  // Moves the window to another controller and reads its appearance.
  void setController(NotesController& controller);

  // The application's lifecycle state changed. A main window that comes back after being hidden
  // or paused starts an automatic sync; returns whether it did.
  bool onLifecycle(LifecycleState state);
  bool wasAway() const { return _wasAway; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void _listen();
  void _update(bool force);
  void _applyTheme();
  void _buildRoot();
  bool _onKey(Gtk::Window& window, const GdkEventKey* event);

  PelmoraAppOptions _options;
  std::string _styleClass;
  ScreenStack _stack;
  std::shared_ptr<EditorNavigation> _editors;
  SystemColorScheme _systemScheme;
  Glib::RefPtr<Gtk::CssProvider> _provider = Gtk::CssProvider::create();
  Appearance _appearance;
  WindowLanguage _language{"de"};
  PelmoraTheme _theme;
  bool _wasAway = false;
  Subscription _dataListener;
  Subscription _schemeListener;
  sigc::connection _keyConnection;
  ObserverList<> _appearanceObservers;
  ObserverList<LifecycleState> _lifecycleObservers;
  MessageBar _messages{clock()};
};

}  // namespace pelmora
