// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/widget_styles.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace pelmora {
namespace {

constexpr const char* kCss = R"css(
.tag-options {
  padding: 0;
}
.tag-options row {
  padding: 4px 12px;
}
.list-row {
  padding: 2px 0;
}
.tag-chip {
  border: 1px solid alpha(currentColor, 0.3);
  border-radius: 999px;
  padding: 2px 10px;
}
.sync-status-text {
  opacity: 0.8;
}
.pelmora-startup-failure {
  background-color: #FFFFFF;
  color: #1B1B1B;
}
.pelmora-startup-failure label {
  color: #1B1B1B;
  font-family: "Noto Sans";
}
)css";

}  // namespace

std::string_view WidgetStyles::css() {
  return kCss;
}

void WidgetStyles::install() {
  static bool installed = false;
  if (installed) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(kCss);
  // Above the window theme, which styles every label and button alike: these rules only name
  // the widgets' own classes.
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  installed = true;
}

}  // namespace pelmora
