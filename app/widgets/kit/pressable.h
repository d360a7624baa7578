// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <glibmm/extraclassinit.h>

namespace pelmora {

// Makes a control that the screen draws and operates itself (an entry card) a push button for
// assistive technology: its accessible object has the role "push button" and the one action
// "click", which calls press() as a click or Return does. A class derives from it before its GTK
// widget class, which must be a container, and names its own type, so that the accessible type
// is set for that type only:
//
//   class Card : public Pressable, public Gtk::EventBox {
//    public:
//     Card() : Glib::ObjectBase("PelmoraCard") {}
//     void press() override { _open.emit(); }
//   };
//
// Main thread only.
class Pressable : public Glib::ExtraClassInit {
 public:
  // Does what a click on the control does.
  virtual void press() = 0;

 protected:
  Pressable();
};

}  // namespace pelmora
