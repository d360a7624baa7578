// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "app/models/revision.h"
#include "app/navigation/leavable_screen.h"
#include "app/widgets/kit/page.h"
#include "toolkit/value.h"

namespace pelmora {

class Clock;
class NotesController;
class SyncButton;
class WindowLanguage;

// What the shopping list and recipe screens share: a page over one opened entry that follows
// the controller. Its view is the entry's current revision (the opened one's data when the
// entry is gone), whether it is in conflict and whether it still is an entry of `section`. The
// content is built once the page is in a window root (its language and clock). `onEdit` opens
// the entry editor for the current revision, `onReview` the conflicts screen. `controller` must
// outlive the page. Main thread only.
class EntryPage : public Page, public LeavableScreen {
 protected:
  struct View {
    RevisionPtr current;
    ValueMap data;
    bool inConflict = false;
    // Current, not in conflict and still of the page's section.
    bool valid = false;
  };

  EntryPage(std::string_view id, std::string section, NotesController& controller,
            RevisionPtr revision, std::function<void(RevisionPtr)> onEdit,
            std::function<void()> onReview);
  ~EntryPage() override;

  View _view() const;
  // Builds the content, once, when the page first is in a window root.
  virtual void _build() = 0;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

  // The sync button among the actions.
  void _addSyncAction(const WindowLanguage& language, Clock& clock);
  // Sets up "Edit entry" (`_edit`), which opens the current revision; the caller places it.
  void _makeEditButton(const WindowLanguage& language);
  // Shows the entry's title, or `fallback` when it has none, and the sync button while a
  // storage is connected.
  void _showHeader(const View& view, const std::string& fallback);
  // Sets up the note shown once the entry is no longer available: `text`, named `id`.
  static void _makeUnavailableNote(Gtk::Label& label, const std::string& id,
                                   const std::string& text);

  NotesController& _controller;
  RevisionPtr _opened;
  std::function<void(RevisionPtr)> _onEdit;
  std::function<void()> _onReview;
  bool _built = false;
  std::unique_ptr<SyncButton> _sync;
  Gtk::Button _edit;

 private:
  std::string _section;
};

}  // namespace pelmora
