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
  // Screen readers announce the application by the name of the accessible root, which GTK takes
  // from the program name; that stays the application id (desktop files match windows by it),
  // so the root says the title instead. Call once GTK is initialised.
  static void announceApplication();
};

}  // namespace pelmora
