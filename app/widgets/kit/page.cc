// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/page.h"

#include "app/navigation/screen_stack.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"

namespace pelmora {
namespace {

constexpr int kContentMargin = 24;

}  // namespace

Page::Page(std::string_view id, Options options) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  nameControl(*this, id);
  _topBar.get_style_context()->add_class("top-bar");
  _back.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  _back.get_style_context()->add_class("flat");
  _back.signal_clicked().connect([this] {
    if (_onBack) {
      _onBack();
    } else {
      leave();
    }
  });
  if (options.backButton) _topBar.pack_start(_back, Gtk::PACK_SHRINK);
  nameControl(_title, "screen-title");
  _title.set_xalign(0);
  _title.set_ellipsize(Pango::ELLIPSIZE_END);
  styleText(_title, TextStyle::PageTitle);
  _topBar.pack_start(_title, Gtk::PACK_EXPAND_WIDGET);
  _topBar.pack_end(_actions, Gtk::PACK_SHRINK);
  pack_start(_topBar, Gtk::PACK_SHRINK);

  _content.set_margin_start(kContentMargin);
  _content.set_margin_end(kContentMargin);
  _content.set_margin_top(kContentMargin / 2);
  _content.set_margin_bottom(kContentMargin);
  const std::string contentId = std::string(id) + "-content";
  if (options.scrolling) {
    nameControl(_scroll, contentId);
    _scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    _scroll.add(_content);
    pack_start(_scroll, Gtk::PACK_EXPAND_WIDGET);
  } else {
    nameControl(_content, contentId);
    pack_start(_content, Gtk::PACK_EXPAND_WIDGET);
  }
  show_all_children();
  _translate();
}

void Page::setTitle(const std::string& title) {
  _title.set_text(title);
}

void Page::addAction(Gtk::Widget& action) {
  _actions.pack_start(action, Gtk::PACK_SHRINK);
  action.show();
}

void Page::leave() {
  for (Gtk::Widget* at = this; at && at->get_parent(); at = at->get_parent()) {
    if (auto* stack = dynamic_cast<ScreenStack*>(at->get_parent())) {
      stack->remove(*at);
      return;
    }
  }
}

void Page::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Box::on_hierarchy_changed(previousToplevel);
  _translate();
}

void Page::_translate() {
  const std::string back = languageOf(*this).tr("Back");
  _back.set_tooltip_text(back);
  nameControl(_back, "back", back);
}

}  // namespace pelmora
