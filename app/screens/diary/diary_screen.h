// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/revision.h"
#include "app/navigation/leavable_screen.h"
#include "app/services/diary_crypto.h"
#include "toolkit/lifecycle_state.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

class EditorScreen;
class NotesController;
class Page;
class WindowLanguage;

// What the entry screen knows about the entry it hosts and, for the diary, its lock.
struct DiaryScreenState {
  // The entry's data "id"; for a new entry a fresh one.
  std::string entryId;
  // The sealed diary the lock view opens: the revision's, or the last one a save or a lock
  // produced. None while a new password is being set. Immutable and shared (a stored one with its
  // revision), so that a diary of many megabytes is not copied on the main loop.
  std::shared_ptr<const Value> envelope;
  // The revision saves build on; null for a new entry.
  RevisionPtr editingRevision;
  bool protection = false;
  // False only while a new journal waits for the choice between a protected and a plain diary.
  bool setupChosen = true;
  // The decrypted diary while unlocked; its session is wiped when it is dropped.
  std::optional<OpenDiary> openDiary;
  // A draft carried over a change of protection, with the contents of its attachments.
  std::optional<ValueMap> pendingData;
  ValueMap pendingBlobs;
  // Names the embedded editor; a new value starts the editor afresh.
  int editorKey = 0;
  bool busy = false;
  bool failed = false;
  bool dirty = false;
  bool covered = false;
  bool backgrounded = false;
  bool lockRequested = false;

  bool creating() const { return !envelope; }
};

// The entry screen: it hosts the entry editor (EditorScreen) for every entry that is not a
// shopping list or a recipe. For ordinary sections it shows the editor and nothing else. For the
// journal it adds the diary: the first-time choice between a protected and a plain diary, the
// lock view that asks for the password, the editor over the decrypted diary, locking (by the
// user, when the unlock cache lets go of the key after 300 seconds, when the application is
// hidden or paused), switching protection on and off, and a cover over the diary while the
// application is not in front.
//
// Key derivation, sealing and opening run on workers (DiaryCrypto); results that arrive after the
// screen is gone or the application was hidden are wiped instead of shown. Every key the screen
// holds (the open diary's, a copy borrowed from the cache) is wiped when it is dropped, and the
// password inputs are emptied on every path through an unlock, when the application is hidden
// and when the screen goes. Nothing is written to the notebook except by a save.
//
// `controller` must outlive the screen. Main thread only.
class DiaryScreen : public Gtk::Box, public LeavableScreen {
 public:
  enum class View { Setup, Lock, Unlocked, Plain };

  // `revision` is null for a new entry, which starts in `section` ("journal" asks for the
  // first-time choice, "diary" for a new password).
  DiaryScreen(NotesController& controller, RevisionPtr revision, std::string section);
  ~DiaryScreen() override;

  // --- state -----------------------------------------------------------------------------------
  const DiaryScreenState& state() const { return _state; }
  View view() const;
  // The embedded editor, or null in the setup and lock views.
  EditorScreen* editor() const { return _editor.get(); }

  // --- operations ------------------------------------------------------------------------------
  // Sets a new password (while creating) or opens the envelope with the typed one.
  Task<void> unlock();
  // Seals the current draft into the screen's envelope (nothing is stored), drops the key and
  // shows the lock view; with `clearCache` the unlock cache lets go of its key too.
  Task<void> lock(bool clearCache);
  Task<void> lock() { return lock(true); }
  // Seals and stores the unlocked diary; whether it was stored.
  Task<bool> save(ValueMap data, ValueMap blobs);
  // Switches password protection on or off after asking (for a stored entry); nothing is stored
  // until the user saves.
  Task<void> changeProtection(bool protect);
  // Goes back from setting a new password to the plain diary with the draft.
  void cancelProtection();
  // The application's lifecycle as the window root reports it.
  void onLifecycle(LifecycleState state);
  Task<bool> prepareToLeave() override;

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  struct LockView;

  const WindowLanguage& _language() const;
  void _render();
  void _showMain(Gtk::Widget* widget);
  void _discard(std::unique_ptr<Gtk::Widget> widget);
  std::unique_ptr<Page> _buildSetup();
  std::unique_ptr<LockView> _buildLock();
  std::unique_ptr<EditorScreen> _buildEditor(bool unlocked);
  void _updateLock();
  void _updateCover();
  void _replaceEditor();
  void _markDirtyAfterFrame();
  void _showProtection();
  void _clearInputs();
  void _dropOpenDiary();
  void _leaveScreen();
  void _retranslate();
  ValueMap _draftBlobs(const ValueMap& data) const;
  void _sessionExpired();
  Task<void> _restoreSession(DiarySession session);
  Task<void> _backFromLock();
  bool _onWindowKey(GdkEventKey* event);

  NotesController& _controller;
  std::string _section;
  DiaryScreenState _state;

  Gtk::Overlay _overlay;
  // The cover over the unlocked diary: a spinner, a lock symbol or "Keep editing".
  Gtk::Revealer _cover;
  Gtk::EventBox _coverSurface;
  Gtk::Box _coverContent{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Spinner _coverSpinner;
  Gtk::Image _coverLock;
  Gtk::Button _keepEditing;

  // The view shown now (one of these), and views that go once the current event is handled.
  std::unique_ptr<Page> _setup;
  std::unique_ptr<LockView> _lockView;
  std::unique_ptr<EditorScreen> _editor;
  int _shownEditorKey = -1;
  View _editorView = View::Plain;
  std::string _builtLanguage;
  Gtk::Widget* _shown = nullptr;
  std::vector<std::unique_ptr<Gtk::Widget>> _discarded;

  Subscription _cacheListener;
  Subscription _lifecycle;
  Subscription _appearance;
  sigc::connection _keyConnection;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
