// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/title_bar.h"

#include <atk/atk.h>

// Last: Xlib defines macros such as Bool that clash with our names.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace pelmora {
namespace {

const char* applicationName(AtkObject*) {
  return TitleBar::title;
}

}  // namespace

bool TitleBar::wantsHeaderBar(bool x11, const char* windowManager) {
  return !x11 || g_strcmp0(windowManager, "GNOME Shell") == 0;
}

void TitleBar::announceApplication() {
  // The root is the one object of its class, and its class answers with the program name
  // whatever name is set on it.
  if (AtkObject* root = atk_get_root()) ATK_OBJECT_GET_CLASS(root)->get_name = applicationName;
}

void TitleBar::install(GtkWindow* window) {
  bool x11 = false;
  const char* windowManager = nullptr;
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    x11 = true;
    windowManager = gdk_x11_screen_get_window_manager_name(screen);
  }
#endif
  if (!wantsHeaderBar(x11, windowManager)) {
    gtk_window_set_title(window, title);
    return;
  }
  GtkWidget* headerBar = gtk_header_bar_new();
  gtk_widget_show(headerBar);
  GtkHeaderBar* bar = GTK_HEADER_BAR(headerBar);
  gtk_header_bar_set_title(bar, title);
  gtk_widget_set_name(headerBar, styleName);
  gtk_header_bar_set_subtitle(bar, nullptr);
  gtk_header_bar_set_decoration_layout(bar, decorationLayout);
  gtk_header_bar_set_show_close_button(bar, TRUE);
  gtk_window_set_titlebar(window, headerBar);
}

}  // namespace pelmora
