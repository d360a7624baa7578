// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

namespace pelmora {

// A page for a screen that a later version brings: a top bar with a back button and the title,
// and one line saying so. `title` is shown as given (an entry's title), unless `translateTitle`
// asks for it to be looked up as a text key. Texts follow the window the page is put in; the
// back button takes the page off its window's screen stack. Main thread only.
class PendingScreen : public Gtk::Box {
 public:
  PendingScreen(std::string name, std::string title, bool translateTitle);

  const Gtk::Label& title() const { return _title; }

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  void _translate();

  std::string _titleText;
  bool _translateTitle;
  Gtk::Box _topBar{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _back;
  Gtk::Label _title;
  Gtk::Label _notice;
};

}  // namespace pelmora
