// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/widget.h>

#include <string>
#include <vector>

#include "toolkit/task.h"

namespace pelmora {

// A question with a cancelling and a confirming answer. Texts are translated by the caller.
struct Question {
  // Names the dialog `id` + "-dialog", its text `id` + "-text" and its buttons `id` + "-cancel"
  // and `id` + "-confirm".
  std::string id;
  std::string title;
  std::string message;       // may be empty
  std::string confirmLabel;  // the action itself: "Delete", "Import", not "OK"
  // The confirming button is drawn as a destructive action and Return does not choose it.
  bool destructive = false;
};

// A question with more than two answers. The first answer cancels (Escape and closing the
// dialog choose it); the last is drawn as the suggested one.
struct Choice {
  // Names the dialog `id` + "-dialog", its text `id` + "-text" and each button `id` + "-" +
  // the answer's id.
  std::string id;
  std::string title;
  std::string message;
  struct Answer {
    std::string id;
    std::string label;
  };
  std::vector<Answer> answers;
  // The last answer is drawn as a destructive action and Return does not choose it.
  bool destructive = false;
};

// A message the user only acknowledges.
struct Notice {
  // Names the dialog `id` + "-dialog", its text `id` + "-text" and its button `id` + "-ok".
  std::string id;
  std::string title;
  std::string message;
  // The text can be selected and copied (a failure's details).
  bool selectable = false;
};

// Asks `question` in a modal dialog over the window of `from`, with the cancelling button first,
// and completes with true only when the user confirms; Escape and closing the dialog cancel.
// `from` may be gone by the time the task completes: the caller checks its own lifetime.
// Main thread only.
Task<bool> confirm(Gtk::Widget& from, Question question);

// Asks `choice` in a modal dialog over the window of `from` and completes with the index of the
// answer chosen: 0, the cancelling one, for Escape and closing. Main thread only.
Task<int> choose(Gtk::Widget& from, Choice choice);

// Shows `notice` in a modal dialog over the window of `from` and completes when it is closed.
Task<void> inform(Gtk::Widget& from, Notice notice);

// A screen reader keeps asking about a dialog it has read after the dialog has closed. GTK 3
// then asks the window's widget, which is gone, logs criticals and answers with no state at
// all. Makes every closed window answer as the defunct object it is: no children, no relations,
// no attributes, the defunct state. Once per process, before the first window closes; the window
// root does it. Main thread only.
void answerForClosedWindows();

}  // namespace pelmora
