// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pelmora {

class ScreenStack;

// Names the screen stack of one window for code outside it (the desktop host opens screens in
// the main window through it). The window attaches its stack while it lives; `stack()` is null
// otherwise. Shared through std::shared_ptr. Main thread only.
class NavigatorKey {
 public:
  ScreenStack* stack() const { return _stack; }
  void attach(ScreenStack* stack) { _stack = stack; }
  void detach(const ScreenStack* stack) {
    if (_stack == stack) _stack = nullptr;
  }

 private:
  ScreenStack* _stack = nullptr;
};

}  // namespace pelmora
