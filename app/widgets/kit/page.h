// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/lifetime_guard.h"
#include "toolkit/task.h"

namespace pelmora {

class ScreenStack;

// The frame of a screen: a top bar with the back button, the title and the screen's actions,
// and below it the screen's content, scrolling vertically unless the screen scrolls by itself.
//
// Identifiers: the page is named `id`, the back button "back", the title "screen-title" and the
// content area `id` + "-content". The back button's text follows the window's language when the
// page is added to a window.
//
// Escape and Alt+Left go back as the back button does, while the page is the top screen of its
// stack and its back button is shown and enabled; a control that uses the key itself (a search
// field clearing its text) comes first. Main thread only.
class Page : public Gtk::Box {
 public:
  struct Options {
    bool backButton = true;
    // False for content that scrolls by itself (a grid, a text view) or fills the page.
    bool scrolling = true;
  };

  explicit Page(std::string_view id) : Page(id, Options{}) {}
  Page(std::string_view id, Options options);
  ~Page() override;

  void setTitle(const std::string& title);
  // Adds a control at the end of the top bar, after the ones added before.
  void addAction(Gtk::Widget& action);
  // Where the screen puts its content: a vertical box with the page's margins.
  Gtk::Box& content() { return _content; }
  Gtk::Button& backButton() { return _back; }
  const Gtk::Label& titleLabel() const { return _title; }

  // What the back button does. By default the page leaves the screen stack it is shown in, once
  // a page that is also a LeavableScreen has agreed through prepareToLeave (which may save or ask
  // the user); `handler` replaces all of that.
  void onBack(std::function<void()> handler) { _onBack = std::move(handler); }
  // Goes back as the back button does.
  void goBack();
  // Leaves the screen stack that shows this page at once; does nothing when it is in none.
  void leave();

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  void _translate();
  bool _onKey(const GdkEventKey* event);
  // The stack that shows this page and the screen on it that holds the page, or null.
  std::pair<ScreenStack*, Gtk::Widget*> _screenInStack();
  Task<void> _leaveWhenAgreed();

  Gtk::Box _topBar{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _back;
  Gtk::Label _title;
  Gtk::Box _actions{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::ScrolledWindow _scroll;
  Gtk::Box _content{Gtk::ORIENTATION_VERTICAL, 12};
  std::function<void()> _onBack;
  sigc::connection _keyConnection;
  // Set while a leavable page is asked, so that a second Escape does not ask again.
  bool _asking = false;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
