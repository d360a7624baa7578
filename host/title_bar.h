// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

namespace pelmora {

// The main window's title: a header bar named "pelmora-titlebar" (which the title-bar colours of
// the desktop channel select) under Wayland and under GNOME Shell on X11, where client-side title
// bars are at home; the window manager's own title bar with the plain title elsewhere.
// GTK main thread.
class TitleBar {
 public:
  static constexpr const char* title = "pelmora";
  static constexpr const char* styleName = "pelmora-titlebar";
  static constexpr const char* decorationLayout = ":minimize,maximize,close";

  // Decides for the window's screen and installs the title; call before the window is realised.
  static void install(GtkWindow* window);
  // `windowManager` is the X11 window manager's name (null when unknown); ignored elsewhere.
  static bool wantsHeaderBar(bool x11, const char* windowManager);
};

}  // namespace pelmora
