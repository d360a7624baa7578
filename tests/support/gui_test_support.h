// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests that build real widgets share: finding widgets, acting on them as a user would,
// letting the main loop run, a screen factory that records what it is asked for, and the checks
// of what assistive technology sees. Main thread only; gui_main.cc has set up GTK and gtkmm.
#pragma once

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pelmora {

class Completion;
class EditorScreenFactory;

namespace testing {

// --- Finding widgets -------------------------------------------------------------------------

// The first widget named `name` at or below `root`, depth first, whether shown or not. The
// children of a container include overlay children, internal children and a window's popovers.
Gtk::Widget* findByName(Gtk::Widget& root, const std::string& name);

// The same among mapped widgets: an unmapped widget hides everything below it.
Gtk::Widget* findShown(Gtk::Widget& root, const std::string& name);

// The shown widget named `name` below `root` as a T. Throws when there is none, which fails the
// test at that point.
template <class T = Gtk::Widget>
T& shown(Gtk::Widget& root, const std::string& name) {
  T* found = dynamic_cast<T*>(findShown(root, name));
  if (!found) throw std::runtime_error("no shown widget \"" + name + "\" of the asked type");
  return *found;
}

// The visible toplevel window named `name` (the last one GTK lists), or null.
Gtk::Window* findWindow(const std::string& name);

// --- Acting as the user -----------------------------------------------------------------------

// Clicks the shown button named `name` below `root` and settles.
void click(Gtk::Widget& root, const std::string& name);

// Puts `text` into `entry` as one edit, as pasting would: the focus in the entry, the cursor at
// the end. Settles.
void typeText(Gtk::Entry& entry, const std::string& text);

// Sends `widget` a key press as the keyboard would, through gtk_widget_event, so that its key
// handlers run; whether one of them handled it.
bool pressKey(Gtk::Widget& widget, guint keyval, GdkModifierType modifiers = GdkModifierType(0));

// Shows `window` and makes it the active window, as the user's click into it would, and waits
// until it is. A focusable container hands the focus on with Tab only inside the active window:
// elsewhere it takes the focus back for itself. Whether the window became active.
bool activate(Gtk::Window& window);

// Presses and releases the primary mouse button at (`x`, `y`) of `widget`'s window.
void clickAt(Gtk::Widget& widget, double x, double y);

// --- The main loop ---------------------------------------------------------------------------

// Lets GTK lay out and draw what is pending and runs what became ready on the main context,
// including what a FakeClock's timers posted; a few rounds with a short pause, so that answers
// from the display server to the last round arrive.
void settle();

// Iterates the main context until `done` holds; gives up after `timeout` so that a fault fails
// the test instead of hanging it. Whether `done` held.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Lets the main loop run `iterations` rounds, for work that leaves no state to wait for.
void pumpFor(int iterations);

// Collects what GLib, GObject, GTK, GDK and ATK log as warnings or criticals while it lives: they
// report faults such as a call on an object that is gone, and go on.
class LoggedFaults {
 public:
  LoggedFaults();
  ~LoggedFaults();
  LoggedFaults(const LoggedFaults&) = delete;
  LoggedFaults& operator=(const LoggedFaults&) = delete;

  const std::vector<std::string>& messages() const { return _messages; }

 private:
  std::vector<std::pair<std::string, guint>> _handlers;  // domain, handler id
  std::vector<std::string> _messages;
};

// --- Screens ---------------------------------------------------------------------------------

// What the screens of recordingScreens() were asked for, and how they answer when asked to leave.
struct ScreenLog {
  // One line per screen built: "entry <key or new> <section>", "shopping <key>",
  // "recipe <key>", "conflicts", "settings" or "settings with desktop".
  std::vector<std::string> built;
  int leaveRequests = 0;
  bool mayLeave = true;
  // When set, a screen asked to leave answers only once this is signalled.
  Completion* leaveGate = nullptr;
};

// A screen factory whose screens are labels showing their line of `log`, which must outlive the
// factory and its screens.
std::shared_ptr<EditorScreenFactory> recordingScreens(ScreenLog& log);

// --- What assistive technology sees ----------------------------------------------------------

// Walks the accessible objects below `root` as a screen reader does and fails, listing each
// fault, when a showing control (button, toggle or switch, check box, radio button, text field,
// combo box, link, spin button, slider, menu item) has an empty accessible name, cannot take the
// keyboard focus (combo boxes and menu items excepted: the focus goes to an inner button or
// stays with the menu), or, for the button roles, offers no action to press it; and when a
// showing picture (icon, image) has no name set by the program and is not hidden from the tree
// (GTK then makes one up from the icon's English name).
::testing::AssertionResult everyControlNamed(Gtk::Widget& root);

// --- The keyboard -----------------------------------------------------------------------------

// The shown, enabled widgets below `root` that take the keyboard focus, depth first.
std::vector<Gtk::Widget*> focusableControls(Gtk::Widget& root);

// Presses Tab (Shift+Tab when `backward`) in `window`, as the keyboard does, until the focus comes
// back to where the first press put it or stays where it is; the widgets it reached, in order,
// with a null where nothing held the focus.
std::vector<Gtk::Widget*> tabCycle(Gtk::Window& window, bool backward = false);

// Whether Tab, starting with nothing focused in the active `window`, reaches every one of
// `focusableControls(window)` once per round and nothing else, and Shift+Tab goes back through
// the same round in reverse. Makes the window active first.
::testing::AssertionResult everyControlReachedByTab(Gtk::Window& window);

// Whether each of `ids` is the accessible id of a showing accessible object below `root`, and
// that object's widget is the one named so: tools and tests find controls by these ids in any
// language.
::testing::AssertionResult findableByAccessibleId(Gtk::Widget& root,
                                                  const std::vector<std::string>& ids);

}  // namespace testing
}  // namespace pelmora
