// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/widget.h>

#include <string>
#include <vector>

#include "toolkit/lifetime_guard.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// Small pieces the shopping, packing and recipe screens share. Main thread only.

// Resumes after everything the main loop has queued so far has run: the end of the current
// frame, by which time a host has rebuilt from a change it just stored.
Task<void> afterFrame();

// The "text" and "checked" of an item row ({"id", "text", "checked"}); empty and false when
// missing or of another type.
std::string itemText(const Value& row);
std::string itemId(const Value& row);
bool itemChecked(const Value& row);

// An icon button: flat and round with only `icon` when `label` is empty, else icon and label.
// Named `id` and announced (and tooltipped) as `name`.
void makeIconButton(Gtk::Button& button, const std::string& id, const std::string& name,
                    const char* icon, const std::string& label = {});

// Draws `label`'s lines `factor` times as high as the font asks (reading text), on top of the
// attributes it has (call after styleText).
void setLineHeight(Gtk::Widget& label, double factor);

// One answer of a dialog with several: its identifier suffix, its label, and whether it is the
// filled main action.
struct DialogAnswer {
  std::string id;
  std::string label;
  bool main = false;
};

// Asks `title` with `message` in a modal dialog over the window of `from` and gives the index of
// the answer chosen, or -1 when the dialog was dismissed (Escape, closed). The dialog is named
// `id` + "-dialog", its text `id` + "-text" and each button `id` + "-" + the answer's id; the
// answers appear in the order given, the cancelling one first.
Task<int> ask(Gtk::Widget& from, std::string id, std::string title, std::string message,
              std::vector<DialogAnswer> answers);

// Hides the managed `widgets` of `parent` now, and removes and destroys them on the next turn
// of the main loop, so that a control may be replaced from inside its own signal handler.
// `alive` is the token of the owner of `parent`: once it is gone, the parent has destroyed them.
void discardLater(Gtk::Container& parent, std::vector<Gtk::Widget*> widgets,
                  LifetimeGuard::Token alive);

// Makes `window` a dialog of the window that holds `from`: modal over it, with its style classes.
void attachDialog(Gtk::Window& window, Gtk::Widget& from);

}  // namespace pelmora
