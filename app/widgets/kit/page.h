// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <string>
#include <string_view>

namespace pelmora {

// The frame of a screen: a top bar with the back button, the title and the screen's actions,
// and below it the screen's content, scrolling vertically unless the screen scrolls by itself.
//
// Identifiers: the page is named `id`, the back button "back", the title "screen-title" and the
// content area `id` + "-content". The back button's text follows the window's language when the
// page is added to a window. Main thread only.
class Page : public Gtk::Box {
 public:
  struct Options {
    bool backButton = true;
    // False for content that scrolls by itself (a grid, a text view) or fills the page.
    bool scrolling = true;
  };

  explicit Page(std::string_view id) : Page(id, Options{}) {}
  Page(std::string_view id, Options options);

  void setTitle(const std::string& title);
  // Adds a control at the end of the top bar, after the ones added before.
  void addAction(Gtk::Widget& action);
  // Where the screen puts its content: a vertical box with the page's margins.
  Gtk::Box& content() { return _content; }
  Gtk::Button& backButton() { return _back; }
  const Gtk::Label& titleLabel() const { return _title; }

  // What the back button does. By default the page leaves the screen stack it is shown in; a
  // screen with unsaved work puts its own step first.
  void onBack(std::function<void()> handler) { _onBack = std::move(handler); }
  // Leaves the screen stack that shows this page; does nothing when it is in none.
  void leave();

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  void _translate();

  Gtk::Box _topBar{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _back;
  Gtk::Label _title;
  Gtk::Box _actions{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::ScrolledWindow _scroll;
  Gtk::Box _content{Gtk::ORIENTATION_VERTICAL, 12};
  std::function<void()> _onBack;
};

}  // namespace pelmora
