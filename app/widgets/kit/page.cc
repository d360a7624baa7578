// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/page.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/window.h>

#include "app/navigation/leavable_screen.h"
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
  _back.signal_clicked().connect([this] { goBack(); });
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
    // The keyboard goes to the controls inside, the scrolling area is no stop of its own, and
    // the area follows the focus.
    _scroll.set_can_focus(false);
    _scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    _scroll.add(_content);
    _content.set_focus_vadjustment(_scroll.get_vadjustment());
    pack_start(_scroll, Gtk::PACK_EXPAND_WIDGET);
  } else {
    nameControl(_content, contentId);
    pack_start(_content, Gtk::PACK_EXPAND_WIDGET);
  }
  show_all_children();
  _translate();
}

Page::~Page() {
  _keyConnection.disconnect();
}

void Page::setTitle(const std::string& title) {
  _title.set_text(title);
}

void Page::addAction(Gtk::Widget& action) {
  _actions.pack_start(action, Gtk::PACK_SHRINK);
  action.show();
}

void Page::goBack() {
  if (_onBack) {
    _onBack();
  } else if (dynamic_cast<LeavableScreen*>(this)) {
    detach(_leaveWhenAgreed());
  } else {
    leave();
  }
}

Task<void> Page::_leaveWhenAgreed() {
  if (_asking) co_return;
  _asking = true;
  const LifetimeGuard::Token alive = _lifetime.token();
  const bool mayLeave = co_await dynamic_cast<LeavableScreen&>(*this).prepareToLeave();
  if (!alive) co_return;
  _asking = false;
  if (mayLeave) leave();
}

void Page::leave() {
  if (auto [stack, screen] = _screenInStack(); stack) stack->remove(*screen);
}

std::pair<ScreenStack*, Gtk::Widget*> Page::_screenInStack() {
  for (Gtk::Widget* at = this; at && at->get_parent(); at = at->get_parent()) {
    if (auto* stack = dynamic_cast<ScreenStack*>(at->get_parent())) return {stack, at};
  }
  return {nullptr, nullptr};
}

void Page::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Box::on_hierarchy_changed(previousToplevel);
  _translate();
  _keyConnection.disconnect();
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    // After the window's own handling, which gives the focused control the key first.
    _keyConnection = window->signal_key_press_event().connect(
        [this](GdkEventKey* event) { return _onKey(event); }, true);
  }
}

bool Page::_onKey(const GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool escape = event->keyval == GDK_KEY_Escape && modifiers == 0;
  const bool altLeft = (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) &&
                       modifiers == GDK_MOD1_MASK;
  if (!escape && !altLeft) return false;
  if (!_back.get_parent() || !_back.is_sensitive()) return false;
  auto [stack, screen] = _screenInStack();
  if (!stack || stack->top() != screen) return false;
  goBack();
  return true;
}

void Page::_translate() {
  const std::string back = languageOf(*this).tr("Back");
  _back.set_tooltip_text(back);
  nameControl(_back, "back", back);
}

}  // namespace pelmora
