// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/pelmora_app.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/window.h>

#include "app/models/json.h"
#include "app/screens/home/home_screen.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/dialogs.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

std::string textSetting(const ValueMap& config, std::string_view key, std::string fallback) {
  const Value* value = config.find(key);
  const std::string* text = value ? value->ifString() : nullptr;
  return text ? *text : fallback;
}

Task<void> syncAfterReturn(NotesController& controller) {
  co_await controller.sync(true);
}

int nextWindowNumber() {
  static int next = 0;
  return ++next;
}

}  // namespace

PelmoraApp::PelmoraApp(PelmoraAppOptions options)
    : _options(std::move(options)),
      _styleClass("pelmora-window-" + std::to_string(nextWindowNumber())) {
  answerForClosedWindows();
  set_name("pelmora-app");
  get_style_context()->add_class("pelmora-app");
  get_style_context()->add_class(_styleClass);
  if (auto screen = Gdk::Screen::get_default()) {
    Gtk::StyleContext::add_provider_for_screen(screen, _provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  _editors = _options.editors ? _options.editors
                              : std::make_shared<EditorNavigation>(_options.editorScreens);
  _editors->attach(_stack);
  if (_options.navigatorKey) _options.navigatorKey->attach(&_stack);
  add(_stack);
  _stack.show();
  add_overlay(_messages);
  set_overlay_pass_through(_messages, true);
  _messages.show();

  _schemeListener = _systemScheme.observe([this] {
    if (_appearance.theme != "light" && _appearance.theme != "dark") {
      _applyTheme();
      _appearanceObservers.notify();
    }
  });
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    _keyConnection.disconnect();
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!window) return;
    // The bar's window keeps the title the host gave it.
    if (_options.mainWindow) window->set_title("pelmora");
    _keyConnection = window->signal_key_press_event().connect(
        [this, window](GdkEventKey* event) { return _onKey(*window, event); }, false);
  });
  _listen();
  _update(true);
}

PelmoraApp::~PelmoraApp() {
  _keyConnection.disconnect();
  _dataListener.reset();
  _schemeListener.reset();
  _appearanceObservers.clear();
  _lifecycleObservers.clear();
  if (_options.navigatorKey) _options.navigatorKey->detach(&_stack);
  // A shared navigation outlives this window; it must not keep pointing at its stack.
  _editors->detach();
  if (auto screen = Gdk::Screen::get_default()) {
    Gtk::StyleContext::remove_provider_for_screen(screen, _provider);
  }
}

PelmoraApp* PelmoraApp::of(const Gtk::Widget& widget) {
  for (const Gtk::Widget* at = &widget; at; at = at->get_parent()) {
    if (auto* app = dynamic_cast<const PelmoraApp*>(at)) return const_cast<PelmoraApp*>(app);
  }
  return nullptr;
}

PelmoraApp::Appearance PelmoraApp::readAppearance(const NotesController& controller) {
  const ValueMap config = controller.notebook().config();
  const Value* colors = config.find("colors");
  const Value* custom = config.find("customColors");
  const ValueList palette = {colors ? *colors : Value(), custom ? *custom : Value()};
  return {.theme = textSetting(config, "theme", "system"),
          .language = textSetting(config, "language", "de"),
          .palette = canonical(Value(palette))};
}

void PelmoraApp::setController(NotesController& controller) {
  _options.controller = &controller;
  _listen();
  _update(false);
}

bool PelmoraApp::onLifecycle(LifecycleState state) {
  _lifecycleObservers.notify(state);
  if (!_options.mainWindow) return false;
  if (state == LifecycleState::Hidden || state == LifecycleState::Paused) {
    _wasAway = true;
    return false;
  }
  if (state != LifecycleState::Resumed || !_wasAway) return false;
  _wasAway = false;
  detach(syncAfterReturn(*_options.controller));
  return true;
}

bool PelmoraApp::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // An overlay paints no background of its own; the theme's background belongs to the window.
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return Gtk::Overlay::on_draw(cr);
}

bool PelmoraApp::_onKey(Gtk::Window& window, const GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool quit =
      modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q);
  if (!quit || !_options.mainWindow) return false;
  // As the window's close button does, so that the application is asked in the same way.
  gtk_window_close(window.gobj());
  return true;
}

void PelmoraApp::_listen() {
  _dataListener = _options.controller->dataListeners().add([this] { _update(false); });
}

void PelmoraApp::_update(bool force) {
  Appearance appearance = readAppearance(*_options.controller);
  if (!force && appearance == _appearance) return;
  _appearance = std::move(appearance);
  _language = WindowLanguage(_appearance.language);
  _applyTheme();
  _buildRoot();
  _appearanceObservers.notify();
}

void PelmoraApp::_applyTheme() {
  const std::string& mode = _appearance.theme;
  const bool dark = mode == "dark" || (mode != "light" && _systemScheme.dark());
  const ValueMap config = _options.controller->notebook().config();
  const Value* custom = config.find("customColors");
  const Value* colors = config.find("colors");
  const bool useCustom = custom && custom->ifBool() && *custom->ifBool();
  const ValueMap none;
  const ValueMap& palette = useCustom && colors && colors->ifMap() ? *colors->ifMap() : none;
  _theme = PelmoraTheme::create(dark ? Brightness::Dark : Brightness::Light, palette);
  _provider->load_from_data(_theme.css("." + _styleClass));
  auto style = get_style_context();
  if (dark) {
    style->add_class("dark");
  } else {
    style->remove_class("dark");
  }
}

void PelmoraApp::_buildRoot() {
  Gtk::Widget* home = _options.home ? _options.home(*this) : Gtk::make_managed<HomeScreen>(*this);
  if (home) _stack.setRoot(*home);
}

}  // namespace pelmora
