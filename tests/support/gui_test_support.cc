// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/gui_test_support.h"

#include <atk/atk.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <map>

#include "app/navigation/editor_screen_factory.h"
#include "app/navigation/leavable_screen.h"
#include "tests/support/fake_clock.h"
#include "toolkit/completion.h"
#include "toolkit/glib_handles.h"

namespace pelmora::testing {
namespace {

// Every child GTK knows of, not only those a container lists: forall also reaches internal
// children and a window's popovers.
std::vector<Gtk::Widget*> allChildren(Gtk::Widget& widget) {
  std::vector<Gtk::Widget*> children;
  if (!GTK_IS_CONTAINER(widget.gobj())) return children;
  gtk_container_forall(
      GTK_CONTAINER(widget.gobj()),
      [](GtkWidget* child, gpointer out) {
        static_cast<std::vector<Gtk::Widget*>*>(out)->push_back(Glib::wrap(child));
      },
      &children);
  return children;
}

Gtk::Widget* find(Gtk::Widget& root, const std::string& name, bool mappedOnly) {
  if (mappedOnly && !root.get_mapped()) return nullptr;
  if (root.get_name() == name) return &root;
  for (Gtk::Widget* child : allChildren(root)) {
    if (Gtk::Widget* found = find(*child, name, mappedOnly)) return found;
  }
  return nullptr;
}

void sendButton(Gtk::Widget& widget, GdkEventType type, double x, double y) {
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->button.button = 1;
  event->button.x = x;
  event->button.y = y;
  GdkDisplay* display = gdk_window_get_display(event->button.window);
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

// --- recording screens ---

class RecordedScreen : public Gtk::Label, public LeavableScreen {
 public:
  RecordedScreen(ScreenLog& log, const std::string& line) : Gtk::Label(line), _log(log) {}

  Task<bool> prepareToLeave() override {
    ++_log.leaveRequests;
    if (_log.leaveGate) co_await _log.leaveGate->wait();
    co_return _log.mayLeave;
  }

 private:
  ScreenLog& _log;
};

class RecordingScreens : public EditorScreenFactory {
 public:
  explicit RecordingScreens(ScreenLog& log) : _log(log) {}

  Gtk::Widget* entryScreen(NotesController&, EditorNavigation&, RevisionPtr revision,
                           const std::string& initialSection) override {
    return _make("entry " + (revision ? revision->key() : "new") + " " + initialSection);
  }
  Gtk::Widget* shoppingListScreen(NotesController&, EditorNavigation&,
                                  RevisionPtr revision) override {
    return _make("shopping " + revision->key());
  }
  Gtk::Widget* recipeScreen(NotesController&, EditorNavigation&, RevisionPtr revision) override {
    return _make("recipe " + revision->key());
  }
  Gtk::Widget* conflictsScreen(NotesController&, EditorNavigation&) override {
    return _make("conflicts");
  }
  Gtk::Widget* settingsScreen(NotesController&, DesktopController* desktop,
                              EditorNavigation&) override {
    return _make(desktop ? "settings with desktop" : "settings");
  }

 private:
  Gtk::Widget* _make(std::string line) {
    _log.built.push_back(line);
    return Gtk::make_managed<RecordedScreen>(_log, line);
  }
  ScreenLog& _log;
};

// --- accessibility ---

// The roles of what a user operates; each needs a name that a screen reader can say.
bool isControl(AtkRole role) {
  switch (role) {
    case ATK_ROLE_PUSH_BUTTON:
    case ATK_ROLE_TOGGLE_BUTTON:  // also switches
    case ATK_ROLE_CHECK_BOX:
    case ATK_ROLE_RADIO_BUTTON:
    case ATK_ROLE_ENTRY:
    case ATK_ROLE_PASSWORD_TEXT:
    case ATK_ROLE_TEXT:
    case ATK_ROLE_COMBO_BOX:
    case ATK_ROLE_LINK:
    case ATK_ROLE_SPIN_BUTTON:
    case ATK_ROLE_SLIDER:
    case ATK_ROLE_MENU_ITEM:
    case ATK_ROLE_CHECK_MENU_ITEM:
    case ATK_ROLE_RADIO_MENU_ITEM:
      return true;
    default:
      return false;
  }
}

// Controls that take the keyboard focus themselves. A combo box takes it on an inner button
// that is not in the tree, and menu items never have it: the menu moves among them.
bool takesFocus(AtkRole role) {
  switch (role) {
    case ATK_ROLE_COMBO_BOX:
    case ATK_ROLE_MENU_ITEM:
    case ATK_ROLE_CHECK_MENU_ITEM:
    case ATK_ROLE_RADIO_MENU_ITEM:
      return false;
    default:
      return true;
  }
}

// What a screen reader offers to press: it does so through the object's actions.
bool isButton(AtkRole role) {
  return role == ATK_ROLE_PUSH_BUTTON || role == ATK_ROLE_TOGGLE_BUTTON ||
         role == ATK_ROLE_CHECK_BOX || role == ATK_ROLE_RADIO_BUTTON;
}

bool isPicture(AtkRole role) {
  return role == ATK_ROLE_ICON || role == ATK_ROLE_IMAGE;
}

GtkWidget* widgetOf(AtkObject* object) {
  return GTK_IS_ACCESSIBLE(object) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(object)) : nullptr;
}

// A widget's name when a program set one; GTK otherwise answers with the type name.
std::string setName(GtkWidget* widget) {
  const char* name = gtk_widget_get_name(widget);
  return g_strcmp0(name, G_OBJECT_TYPE_NAME(widget)) == 0 ? std::string() : std::string(name);
}

// How a failure names an accessible object: its role, its widget's type and name, and the named
// widgets it sits in, so that it can be found in the code.
std::string describe(AtkObject* object) {
  std::string text = atk_role_get_name(atk_object_get_role(object));
  GtkWidget* widget = widgetOf(object);
  if (!widget) {
    // A part of a control (an entry's icon) has no widget of its own.
    AtkObject* parent = atk_object_get_parent(object);
    return parent ? text + " of " + describe(parent) : text;
  }
  text += std::string(" ") + G_OBJECT_TYPE_NAME(widget);
  if (const std::string name = setName(widget); !name.empty()) text += " \"" + name + "\"";
  std::string within;
  for (GtkWidget* at = gtk_widget_get_parent(widget); at; at = gtk_widget_get_parent(at)) {
    if (const std::string name = setName(at); !name.empty()) within = " > " + name + within;
  }
  if (!within.empty()) text += " in" + within.substr(2);
  return text;
}

bool hasState(AtkObject* object, AtkStateType state) {
  const ObjectPtr<AtkStateSet> states(atk_object_ref_state_set(object));
  return atk_state_set_contains_state(states.get(), state);
}

bool showing(AtkObject* object) {
  return hasState(object, ATK_STATE_SHOWING);
}

// Calls `visit` for every showing accessible object at or below `object`, depth first. Objects
// that are not showing are still descended into: a container off screen may hold a popup that
// is on screen.
void walk(AtkObject* object, const std::function<void(AtkObject*)>& visit) {
  if (showing(object)) visit(object);
  const int count = atk_object_get_n_accessible_children(object);
  for (int i = 0; i < count; ++i) {
    const ObjectPtr<AtkObject> child(atk_object_ref_accessible_child(object, i));
    if (child) walk(child.get(), visit);
  }
}

// How a failure names a widget: its name when it has one, its type, and the named widgets it
// sits in.
std::string describe(Gtk::Widget* widget) {
  if (!widget) return "nothing";
  return describe(widget->get_accessible()->gobj());
}

void collectFocusable(Gtk::Widget& widget, std::vector<Gtk::Widget*>& out) {
  if (!widget.get_mapped() || !widget.is_sensitive()) return;
  if (widget.get_can_focus()) out.push_back(&widget);
  for (Gtk::Widget* child : allChildren(widget)) collectFocusable(*child, out);
}

}  // namespace

Gtk::Widget* findByName(Gtk::Widget& root, const std::string& name) {
  return find(root, name, false);
}

Gtk::Widget* findShown(Gtk::Widget& root, const std::string& name) {
  return find(root, name, true);
}

Gtk::Window* findWindow(const std::string& name) {
  Gtk::Window* found = nullptr;
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    if (window->get_visible() && window->get_name() == name) found = window;
  }
  return found;
}

void click(Gtk::Widget& root, const std::string& name) {
  shown<Gtk::Button>(root, name).clicked();
  settle();
}

void typeText(Gtk::Entry& entry, const std::string& text) {
  entry.grab_focus();
  entry.set_text(text);
  entry.set_position(-1);
  settle();
}

bool pressKey(Gtk::Widget& widget, guint keyval, GdkModifierType modifiers) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->key.keyval = keyval;
  event->key.state = modifiers;
  event->key.send_event = TRUE;
  GdkDisplay* display = gdk_window_get_display(event->key.window);
  // Key bindings (Escape closing a dialog) match on the hardware key code, not on the key value.
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                        &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  const bool handled = gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
  return handled;
}

bool activate(Gtk::Window& window) {
  window.present();
  return pumpUntil([&] { return window.is_active(); });
}

void clickAt(Gtk::Widget& widget, double x, double y) {
  sendButton(widget, GDK_BUTTON_PRESS, x, y);
  sendButton(widget, GDK_BUTTON_RELEASE, x, y);
}

void settle() {
  for (int i = 0; i < 5; ++i) {
    FakeClock::drainMainContext();
    g_usleep(1000);
  }
  FakeClock::drainMainContext();
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto limit = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

void pumpFor(int iterations) {
  for (int i = 0; i < iterations; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

LoggedFaults::LoggedFaults() {
  constexpr GLogLevelFlags levels =
      GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL);
  for (const char* domain : {"GLib", "GLib-GObject", "Gtk", "Gdk", "Atk", "atk-bridge"}) {
    const guint id = g_log_set_handler(
        domain, levels,
        [](const gchar* from, GLogLevelFlags, const gchar* message, gpointer self) {
          static_cast<LoggedFaults*>(self)->_messages.push_back(std::string(from) + ": " + message);
        },
        this);
    _handlers.emplace_back(domain, id);
  }
}

LoggedFaults::~LoggedFaults() {
  for (const auto& [domain, id] : _handlers) g_log_remove_handler(domain.c_str(), id);
}

std::shared_ptr<EditorScreenFactory> recordingScreens(ScreenLog& log) {
  return std::make_shared<RecordingScreens>(log);
}

::testing::AssertionResult everyControlNamed(Gtk::Widget& root) {
  std::vector<std::string> faults;
  int controls = 0;
  walk(root.get_accessible()->gobj(), [&](AtkObject* object) {
    const AtkRole role = atk_object_get_role(object);
    if (isPicture(role)) {
      // Where the program set no name, GTK makes one up from the icon's English name ("Left")
      // or gives the icon's own name ("edit-find-symbolic"); neither is the window's language.
      if (!object->name || !*object->name) {
        faults.push_back(describe(object) + ": a picture neither named nor hidden");
      } else if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), object->name)) {
        faults.push_back(describe(object) + ": a picture named after its icon");
      }
      return;
    }
    if (!isControl(role)) return;
    ++controls;
    const char* name = atk_object_get_name(object);
    if (!name || !*name) faults.push_back(describe(object) + ": no accessible name");
    if (takesFocus(role) && !hasState(object, ATK_STATE_FOCUSABLE)) {
      faults.push_back(describe(object) + ": not focusable");
    }
    if (isButton(role) &&
        (!ATK_IS_ACTION(object) || atk_action_get_n_actions(ATK_ACTION(object)) == 0)) {
      faults.push_back(describe(object) + ": no action to press it");
    }
  });
  if (controls == 0) {
    return ::testing::AssertionFailure() << "no showing control at all: is the window shown?";
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << faults.size() << " faults among " << controls
          << " showing controls and the pictures beside them:";
  for (const std::string& line : faults) failure << "\n  " << line;
  return failure;
}

std::vector<Gtk::Widget*> focusableControls(Gtk::Widget& root) {
  std::vector<Gtk::Widget*> controls;
  collectFocusable(root, controls);
  return controls;
}

std::vector<Gtk::Widget*> tabCycle(Gtk::Window& window, bool backward) {
  // More presses than any screen has controls: a cycle that never closes fails the caller.
  constexpr int kMostPresses = 400;
  std::vector<Gtk::Widget*> reached;
  for (int i = 0; i < kMostPresses; ++i) {
    pressKey(window, backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab,
             backward ? GDK_SHIFT_MASK : GdkModifierType(0));
    settle();
    Gtk::Widget* focus = window.get_focus();
    if (!reached.empty() && (focus == reached.front() || focus == reached.back())) break;
    reached.push_back(focus);
  }
  return reached;
}

::testing::AssertionResult everyControlReachedByTab(Gtk::Window& window) {
  if (!window.is_active() && !activate(window)) {
    return ::testing::AssertionFailure() << "the window does not become active";
  }
  const std::vector<Gtk::Widget*> expected = focusableControls(window);
  window.unset_focus();
  const std::vector<Gtk::Widget*> forward = tabCycle(window);
  std::vector<std::string> faults;
  for (Gtk::Widget* control : expected) {
    if (std::find(forward.begin(), forward.end(), control) == forward.end()) {
      faults.push_back("never reached: " + describe(control));
    }
  }
  for (Gtk::Widget* reached : forward) {
    if (std::find(expected.begin(), expected.end(), reached) == expected.end()) {
      faults.push_back("reached, but no shown control: " + describe(reached));
    }
  }
  if (forward.size() > expected.size()) faults.push_back("the round does not close");
  // From each control, Shift+Tab goes to the one before it in the round.
  for (std::size_t i = 0; faults.empty() && i < forward.size(); ++i) {
    Gtk::Widget* before = forward[(i + forward.size() - 1) % forward.size()];
    forward[i]->grab_focus();
    pressKey(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
    settle();
    if (window.get_focus() != before) {
      faults.push_back("Shift+Tab from " + describe(forward[i]) + " goes to " +
                       describe(window.get_focus()) + ", not to " + describe(before));
    }
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << "Tab reaches " << forward.size() << " of " << expected.size() << " controls:";
  for (const std::string& line : faults) failure << "\n  " << line;
  return failure;
}

::testing::AssertionResult findableByAccessibleId(Gtk::Widget& root,
                                                  const std::vector<std::string>& ids) {
  // Held: an accessible that no widget owns goes with the walk's reference.
  std::map<std::string, ObjectPtr<AtkObject>> byId;
  walk(root.get_accessible()->gobj(), [&](AtkObject* object) {
    const char* id = atk_object_get_accessible_id(object);
    if (id && *id && !byId.contains(id)) {
      byId.emplace(id, ObjectPtr<AtkObject>(ATK_OBJECT(g_object_ref(object))));
    }
  });
  std::vector<std::string> missing;
  for (const std::string& id : ids) {
    const auto at = byId.find(id);
    if (at == byId.end()) {
      Gtk::Widget* widget = findShown(root, id);
      std::string seen = "no shown widget of that name either";
      if (widget) {
        const char* actual = atk_object_get_accessible_id(widget->get_accessible()->gobj());
        seen = describe(widget->get_accessible()->gobj()) + " has accessible id \"" +
               (actual ? actual : "") + "\"";
      }
      missing.push_back("\"" + id + "\": no showing object; " + seen);
    } else if (GtkWidget* widget = widgetOf(at->second.get()); !widget || setName(widget) != id) {
      missing.push_back("\"" + id + "\": carried by " + describe(at->second.get()));
    }
  }
  if (missing.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << missing.size() << " of " << ids.size() << " ids are not found as accessible ids:";
  for (const std::string& line : missing) failure << "\n  " << line;
  return failure;
}

}  // namespace pelmora::testing
