// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/navigation/screen_stack.h"

#include <algorithm>

#include "app/widgets/kit/control_name.h"

namespace pelmora {

ScreenStack::ScreenStack() {
  nameControl(*this, "screen-stack");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(150);
  set_hexpand(true);
  set_vexpand(true);
}

ScreenStack::~ScreenStack() {
  // Observers must not hear of screens that go with the window itself.
  _removed.clear();
}

void ScreenStack::setRoot(Gtk::Widget& screen) {
  screen.show();
  if (_screens.empty()) {
    _screens.push_back(&screen);
    add(screen);
    _showTop();
    return;
  }
  Gtk::Widget* old = _screens.front();
  _screens.front() = &screen;
  add(screen);
  _showTop();
  _destroy(*old);
  _removed.notify(old);
}

void ScreenStack::push(Gtk::Widget& screen) {
  screen.show();
  _screens.push_back(&screen);
  add(screen);
  _showTop();
}

bool ScreenStack::pop() {
  if (_screens.size() < 2) return false;
  _drop(_screens.size() - 1);
  return true;
}

bool ScreenStack::remove(const Gtk::Widget& screen) {
  auto at = std::find(_screens.begin(), _screens.end(), &screen);
  if (at == _screens.end() || at == _screens.begin()) return false;
  _drop(static_cast<std::size_t>(at - _screens.begin()));
  return true;
}

bool ScreenStack::contains(const Gtk::Widget& screen) const {
  return std::find(_screens.begin(), _screens.end(), &screen) != _screens.end();
}

void ScreenStack::_drop(std::size_t from) {
  std::vector<Gtk::Widget*> gone(_screens.begin() + static_cast<std::ptrdiff_t>(from),
                                 _screens.end());
  _screens.resize(from);
  _showTop();
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    _destroy(**it);
    _removed.notify(*it);
  }
}

void ScreenStack::_destroy(Gtk::Widget& screen) {
  Gtk::Stack::remove(screen);
  // Removing a managed widget only orphans it; the stack owns its screens, so it ends them.
  delete &screen;
}

void ScreenStack::_showTop() {
  if (Gtk::Widget* screen = top()) set_visible_child(*screen);
}

}  // namespace pelmora
