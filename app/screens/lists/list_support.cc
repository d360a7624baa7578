// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/list_support.h"

#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>

#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/completion.h"
#include "toolkit/dialog_response.h"
#include "toolkit/main_context.h"

namespace pelmora {

Task<void> afterFrame() {
  // The completion lives in this frame until the wait is over, so the waiter is always resumed.
  auto done = std::make_shared<Completion>();
  postToMainContext([done] { done->signal(); });
  co_await done->wait();
}

std::string itemText(const Value& row) {
  const Value* text = row.get("text");
  const std::string* s = text ? text->ifString() : nullptr;
  return s ? *s : std::string();
}

std::string itemId(const Value& row) {
  const Value* id = row.get("id");
  const std::string* s = id ? id->ifString() : nullptr;
  return s ? *s : std::string();
}

bool itemChecked(const Value& row) {
  const Value* checked = row.get("checked");
  const bool* b = checked ? checked->ifBool() : nullptr;
  return b && *b;
}

void makeIconButton(Gtk::Button& button, const std::string& id, const std::string& name,
                    const char* icon, const std::string& label) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_always_show_image(true);
  if (label.empty()) {
    button.get_style_context()->add_class("flat");
    button.get_style_context()->add_class("circular");
  } else {
    button.set_label(label);
  }
  button.set_tooltip_text(name);
  nameControl(button, id, name);
  if (Gtk::Widget* image = button.get_image()) hideFromScreenReaders(*image);
}

void discardLater(Gtk::Container& parent, std::vector<Gtk::Widget*> widgets,
                  LifetimeGuard::Token alive) {
  for (Gtk::Widget* widget : widgets) widget->hide();
  Glib::signal_idle().connect_once([&parent, widgets = std::move(widgets), alive] {
    if (!alive) return;
    for (Gtk::Widget* widget : widgets) {
      parent.remove(*widget);
      delete widget;
    }
  });
}

void setLineHeight(Gtk::Widget& widget, double factor) {
  GtkLabel* label = GTK_LABEL(widget.gobj());
  PangoAttrList* current = gtk_label_get_attributes(label);
  PangoAttrList* list = current ? pango_attr_list_copy(current) : pango_attr_list_new();
  pango_attr_list_insert(list, pango_attr_line_height_new(factor));
  gtk_label_set_attributes(label, list);
  pango_attr_list_unref(list);
}

void attachDialog(Gtk::Window& window, Gtk::Widget& from) {
  window.set_modal(true);
  if (auto* parent = dynamic_cast<Gtk::Window*>(from.get_toplevel())) {
    window.set_transient_for(*parent);
  }
  auto style = window.get_style_context();
  style->add_class("pelmora-app");
  if (const WindowContext* context = windowContextOf(from)) style->add_class(context->styleClass());
}

Task<int> ask(Gtk::Widget& from, std::string id, std::string title, std::string message,
              std::vector<DialogAnswer> answers) {
  auto dialog = std::make_unique<Gtk::Dialog>(title, true);
  nameControl(*dialog, id + "-dialog", title);
  dialog->set_size_request(420, -1);
  attachDialog(*dialog, from);
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_xalign(0);
  heading->set_line_wrap(true);
  styleText(*heading, TextStyle::Strong);
  heading->set_margin_start(24);
  heading->set_margin_end(24);
  heading->set_margin_top(24);
  dialog->get_content_area()->pack_start(*heading, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Label>(message);
  nameControl(*text, id + "-text");
  text->set_xalign(0);
  text->set_line_wrap(true);
  text->set_max_width_chars(60);
  styleText(*text, TextStyle::Body);
  text->set_margin_start(24);
  text->set_margin_end(24);
  text->set_margin_top(12);
  text->set_margin_bottom(16);
  text->set_valign(Gtk::ALIGN_START);
  dialog->get_content_area()->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    Gtk::Button* button = dialog->add_button(answers[i].label, static_cast<int>(i));
    nameControl(*button, id + "-" + answers[i].id, answers[i].label);
    if (answers[i].main) {
      button->get_style_context()->add_class("suggested-action");
      dialog->set_default_response(static_cast<int>(i));
    }
  }
  dialog->show_all();
  const int response = co_await DialogResponse::wait(G_OBJECT(dialog->gobj()));
  co_return response >= 0 && response < static_cast<int>(answers.size()) ? response : -1;
}

}  // namespace pelmora
