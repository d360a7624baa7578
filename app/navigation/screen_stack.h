// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/stack.h>

#include <functional>
#include <vector>

#include "toolkit/observer_list.h"
#include "toolkit/subscription.h"

namespace pelmora {

// The screens of one window, one above the other; only the top one is shown. The bottom screen
// (the root) is replaced with setRoot and never popped. Screens are handed over as widgets
// created with Gtk::make_managed: the stack owns them and destroys each one when it is removed.
// Observers of removals are told after the screen left the stack, with a pointer that only
// serves for comparison (the widget is gone). Main thread only.
class ScreenStack : public Gtk::Stack {
 public:
  ScreenStack();
  ~ScreenStack() override;

  // Replaces the root screen; the screens above it stay.
  void setRoot(Gtk::Widget& screen);
  Gtk::Widget* root() const { return _screens.empty() ? nullptr : _screens.front(); }
  // Shows `screen` above the current top.
  void push(Gtk::Widget& screen);
  // Removes the top screen unless it is the root; false when there was nothing to pop.
  bool pop();
  // Removes `screen` and every screen above it; false when it is not on the stack or is the root.
  bool remove(const Gtk::Widget& screen);

  Gtk::Widget* top() const { return _screens.empty() ? nullptr : _screens.back(); }
  bool contains(const Gtk::Widget& screen) const;
  std::size_t depth() const { return _screens.size(); }

  Subscription observeRemoved(std::function<void(const Gtk::Widget*)> observer) {
    return _removed.add(std::move(observer));
  }

 private:
  void _drop(std::size_t from);
  void _showTop();
  void _destroy(Gtk::Widget& screen);

  std::vector<Gtk::Widget*> _screens;  // bottom first; owned by the container
  ObserverList<const Gtk::Widget*> _removed;
};

}  // namespace pelmora
