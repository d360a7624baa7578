// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/pending_screen.h"

#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/window_context.h"

namespace pelmora {

PendingScreen::PendingScreen(std::string name, std::string title, bool translateTitle)
    : Page(name, Options{.backButton = true, .scrolling = false}),
      _titleText(std::move(title)),
      _translateTitle(translateTitle) {
  nameControl(_notice, "pending-notice");
  _notice.set_line_wrap(true);
  _notice.set_justify(Gtk::JUSTIFY_CENTER);
  _notice.get_style_context()->add_class("dim-label");
  content().pack_start(_notice, Gtk::PACK_EXPAND_WIDGET);
  _notice.show();
  _translate();
}

void PendingScreen::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Page::on_hierarchy_changed(previousToplevel);
  _translate();
}

void PendingScreen::_translate() {
  const WindowLanguage& language = languageOf(*this);
  setTitle(_translateTitle ? language.tr(_titleText) : _titleText);
  _notice.set_text(language.tr("This screen comes in a later version."));
}

}  // namespace pelmora
