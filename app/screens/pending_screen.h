// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/label.h>

#include <string>

#include "app/widgets/kit/page.h"

namespace pelmora {

// A page for a screen that a later version brings: the page's top bar with the title, and one
// line saying so. `title` is shown as given (an entry's title), unless `translateTitle` asks for
// it to be looked up as a text key. Texts follow the window the page is put in; the back button
// takes the page off its window's screen stack. Main thread only.
class PendingScreen : public Page {
 public:
  PendingScreen(std::string name, std::string title, bool translateTitle);

  const Gtk::Label& title() const { return titleLabel(); }

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  void _translate();

  std::string _titleText;
  bool _translateTitle;
  Gtk::Label _notice;
};

}  // namespace pelmora
