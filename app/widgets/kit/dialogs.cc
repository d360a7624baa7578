// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/kit/dialogs.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>

#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/dialog_response.h"

namespace pelmora {
namespace {

constexpr int kTextMargin = 24;
// Wide enough that a short question does not squeeze its two answers together, and that a
// failure's details (a path, an operating system's error) read as lines, not as a column.
constexpr int kMinimumWidth = 420;
// Room below the text, so that a one-line notice does not sit on its button.
constexpr int kMinimumTextHeight = 48;

// A modal dialog over the window of `from`, styled like it, with `message` as its text.
std::unique_ptr<Gtk::Dialog> makeDialog(Gtk::Widget& from, const std::string& id,
                                        const std::string& title, const std::string& message,
                                        bool selectable) {
  auto dialog = std::make_unique<Gtk::Dialog>(title, true);
  nameControl(*dialog, id + "-dialog", title);
  dialog->set_size_request(kMinimumWidth, -1);
  if (auto* window = dynamic_cast<Gtk::Window*>(from.get_toplevel())) {
    dialog->set_transient_for(*window);
  }
  auto style = dialog->get_style_context();
  style->add_class("pelmora-app");
  if (const WindowContext* context = windowContextOf(from)) style->add_class(context->styleClass());

  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_xalign(0);
  heading->set_line_wrap(true);
  heading->set_max_width_chars(50);
  styleText(*heading, TextStyle::Strong);
  heading->set_margin_start(kTextMargin);
  heading->set_margin_end(kTextMargin);
  heading->set_margin_top(kTextMargin);
  dialog->get_content_area()->pack_start(*heading, Gtk::PACK_SHRINK);

  auto* text = Gtk::make_managed<Gtk::Label>(message);
  nameControl(*text, id + "-text");
  text->set_xalign(0);
  text->set_line_wrap(true);
  // A path has no spaces to break at; it breaks between characters rather than widening the
  // dialog past the screen.
  text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text->set_max_width_chars(60);
  styleText(*text, TextStyle::Body);
  text->set_selectable(selectable);
  text->set_margin_start(kTextMargin);
  text->set_margin_end(kTextMargin);
  text->set_margin_top(12);
  text->set_margin_bottom(16);
  text->set_size_request(-1, kMinimumTextHeight);
  text->set_no_show_all(message.empty());
  // A wrapping label asks for the height of its narrowest form; what it does not use goes below
  // it, not between it and the heading.
  text->set_valign(Gtk::ALIGN_START);
  dialog->get_content_area()->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  return dialog;
}

Gtk::Button& addButton(Gtk::Dialog& dialog, const std::string& label, int response,
                       const std::string& id) {
  Gtk::Button* button = dialog.add_button(label, response);
  nameControl(*button, id, label);
  return *button;
}

// GTK 3's window accessible asks a window that has gone for its children and its type hint, which
// logs criticals, and answers questions about its state and relations with nothing, which the
// asking side then releases. These are GTK's answers for a window that is still there.
struct WindowAnswers {
  gint (*childCount)(AtkObject*);
  AtkObject* (*child)(AtkObject*, gint);
  AtkStateSet* (*states)(AtkObject*);
  AtkRelationSet* (*relations)(AtkObject*);
  AtkAttributeSet* (*attributes)(AtkObject*);
};

WindowAnswers gtkAnswers;

bool closed(AtkObject* window) {
  return gtk_accessible_get_widget(GTK_ACCESSIBLE(window)) == nullptr;
}

gint closedWindowChildCount(AtkObject* window) {
  return closed(window) ? 0 : gtkAnswers.childCount(window);
}

AtkObject* closedWindowChild(AtkObject* window, gint index) {
  return closed(window) ? nullptr : gtkAnswers.child(window, index);
}

AtkStateSet* closedWindowStates(AtkObject* window) {
  if (!closed(window)) return gtkAnswers.states(window);
  AtkStateSet* states = atk_state_set_new();
  atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
  return states;
}

AtkRelationSet* closedWindowRelations(AtkObject* window) {
  return closed(window) ? atk_relation_set_new() : gtkAnswers.relations(window);
}

AtkAttributeSet* closedWindowAttributes(AtkObject* window) {
  return closed(window) ? nullptr : gtkAnswers.attributes(window);
}

}  // namespace

void answerForClosedWindows() {
  static const bool installed = [] {
    auto* window = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_WINDOW_ACCESSIBLE));
    gtkAnswers = {window->get_n_children, window->ref_child, window->ref_state_set,
                  window->ref_relation_set, window->get_attributes};
    window->get_n_children = closedWindowChildCount;
    window->ref_child = closedWindowChild;
    window->ref_state_set = closedWindowStates;
    window->ref_relation_set = closedWindowRelations;
    window->get_attributes = closedWindowAttributes;
    return true;
  }();
  (void)installed;
}

Task<bool> confirm(Gtk::Widget& from, Question question) {
  const WindowLanguage& language = languageOf(from);
  std::unique_ptr<Gtk::Dialog> dialog =
      makeDialog(from, question.id, question.title, question.message, false);
  addButton(*dialog, language.tr("Cancel"), Gtk::RESPONSE_CANCEL, question.id + "-cancel");
  Gtk::Button& accept =
      addButton(*dialog, question.confirmLabel, Gtk::RESPONSE_ACCEPT, question.id + "-confirm");
  accept.get_style_context()->add_class(question.destructive ? "destructive-action"
                                                             : "suggested-action");
  dialog->set_default_response(question.destructive ? Gtk::RESPONSE_CANCEL : Gtk::RESPONSE_ACCEPT);
  dialog->show_all();
  const int response = co_await DialogResponse::wait(G_OBJECT(dialog->gobj()));
  co_return response == Gtk::RESPONSE_ACCEPT;
}

Task<int> choose(Gtk::Widget& from, Choice choice) {
  std::unique_ptr<Gtk::Dialog> dialog =
      makeDialog(from, choice.id, choice.title, choice.message, false);
  for (std::size_t i = 0; i < choice.answers.size(); ++i) {
    const int response = i == 0 ? Gtk::RESPONSE_CANCEL : static_cast<int>(i);
    Gtk::Button& button = addButton(*dialog, choice.answers[i].label, response,
                                    choice.id + "-" + choice.answers[i].id);
    if (i > 0 && i + 1 == choice.answers.size()) {
      button.get_style_context()->add_class(choice.destructive ? "destructive-action"
                                                               : "suggested-action");
      dialog->set_default_response(choice.destructive ? Gtk::RESPONSE_CANCEL : response);
    }
  }
  dialog->show_all();
  const int response = co_await DialogResponse::wait(G_OBJECT(dialog->gobj()));
  co_return response > 0 && response < static_cast<int>(choice.answers.size()) ? response : 0;
}

Task<void> inform(Gtk::Widget& from, Notice notice) {
  const WindowLanguage& language = languageOf(from);
  std::unique_ptr<Gtk::Dialog> dialog =
      makeDialog(from, notice.id, notice.title, notice.message, notice.selectable);
  addButton(*dialog, language.tr("OK"), Gtk::RESPONSE_OK, notice.id + "-ok");
  dialog->set_default_response(Gtk::RESPONSE_OK);
  dialog->show_all();
  co_await DialogResponse::wait(G_OBJECT(dialog->gobj()));
}

}  // namespace pelmora
