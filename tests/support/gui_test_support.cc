// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/gui_test_support.h"

#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/navigation/editor_screen_factory.h"
#include "app/navigation/leavable_screen.h"
#include "tests/support/fake_clock.h"
#include "toolkit/completion.h"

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
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  const bool handled = gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
  return handled;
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

std::shared_ptr<EditorScreenFactory> recordingScreens(ScreenLog& log) {
  return std::make_shared<RecordingScreens>(log);
}

}  // namespace pelmora::testing
