// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textbuffer.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/config/window_language.h"
#include "app/models/revision.h"
#include "app/navigation/leavable_screen.h"
#include "app/widgets/kit/page.h"
#include "app/widgets/spell_checking.h"
#include "toolkit/clock.h"
#include "toolkit/gtk_text_clipboard.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

class CodeEditor;
class DocumentEditor;
class DueBadge;
class FlagPicker;
class GtkFileDialogs;
class PackingFields;
class ShoppingItemsEditor;
class TravelFields;
class NotesController;
class TagField;

// What the host of an editor hands it.
struct EditorScreenOptions {
  NotesController* controller = nullptr;
  // The revision edited; null for a new entry.
  RevisionPtr revision;
  // Entry data to edit in place of the revision's (the decrypted diary).
  std::optional<ValueMap> data;
  // Attachment contents (hash to base64 text) that the notebook does not hold.
  ValueMap extraBlobs;
  // When set, saving hands the draft data and its known attachment contents here instead of to
  // the notes controller; its presence marks the diary as protected.
  std::function<Task<bool>(ValueMap data, ValueMap blobs)> onDiarySave;
  // The section of an entry whose data names none.
  std::string initialSection = "note";
  std::function<void()> onLock;
  std::function<void(bool)> onChangeProtection;
  // The time source of the due badge; none: the window's.
  Clock* clock = nullptr;
};

// The editing state of one editor. The body text of the plain sections lives in the screen's text
// buffer, not here; that of the note-like sections is the text of `blocks`.
struct EditorScreenState {
  std::string section;
  std::string title;
  std::string tags;
  bool done = false;
  ValueMap journal;
  ValueList blocks;
  std::optional<std::string> dueDate;
  std::optional<std::string> flag;
  std::string language;
  ValueList shopping;
  std::string shop;
  std::string subject;
  std::string servings;
  std::string ingredients;
  bool favorite = false;
  ValueList attachments;
  std::map<std::string, Value> knownAttachments;
  std::string calendarId;
  RevisionPtr savedRevision;
  bool journalEditing = false;
  std::string observedLanguage;
  ValueMap newBlobs;
  std::optional<std::string> importedText;
  int saveCount = 0;
  bool dirty = false;
  bool saving = false;
  bool leaveAllowed = false;
  bool addingImages = false;
  bool documentBusy = false;
  bool importing = false;
};

// The editor of one entry of any section: the form layout for notes, tasks, ideas, snippets,
// shopping lists, recipes, homework and packing lists, the journal layout for trips, the journal
// and the diary. It keeps an unsaved draft, checks it and saves it through the notes controller
// (or the diary host) as a new revision.
//
// Closing with unsaved changes asks "Discard draft?"; another entry replacing it asks through
// prepareToLeave. Ctrl+S and Meta+S save and close. The screen redraws when the controller
// notifies; its texts follow the window it is shown in. `options.controller` must outlive the
// screen. Main thread only.
class EditorScreen : public Page, public LeavableScreen {
 public:
  static constexpr int narrowWidth = 480;
  // The part of a long body that the view shows at once; the rest follows when it is idle.
  static constexpr std::size_t kFirstBodyBytes = 32 * 1024;
  // Above this a read-only text is no label: a wrapped label lays out all of its text in one turn
  // of the loop, seconds for a few hundred kilobytes.
  static constexpr std::size_t kLongReadOnlyBytes = 8 * 1024;

  explicit EditorScreen(EditorScreenOptions options);
  ~EditorScreen() override;

  // --- for the host ----------------------------------------------------------------------------
  // The entry data as it would be saved now.
  ValueMap draftData();
  // The notebook's attachment contents, overlaid by the host's and then by those added here.
  ValueMap draftBlobs() const;
  void markDirty();
  Task<bool> prepareToLeave() override;

  // --- state -----------------------------------------------------------------------------------
  const EditorScreenState& state() const { return _state; }
  std::string body() const;
  bool richBody() const;
  bool journalMode() const;
  bool isDiary() const;
  std::set<std::string> referencedImages() const;
  ValueList extraAttachments() const;
  SpellChecking* spelling() { return _spelling.get(); }
  // The rich body of the note-like sections; null while another body is shown.
  DocumentEditor* documentEditor() { return _documentEditor.get(); }

  // Saves the draft; with `close`, leaves the screen after a successful save (not the journal).
  // Whether the entry was saved.
  Task<bool> save(bool close);
  // Asks and deletes the saved entry.
  Task<void> deleteEntry();
  // Chooses another section, as the category selector does.
  void chooseSection(const std::string& section);

  // The document, attachment and date bookkeeping the sub-editors call.
  void updateDocument(ValueList blocks);
  void addAttachment(Value reference, std::string base64);
  void removeAttachment(const std::string& hash);
  void setDueDate(std::optional<std::string> day);

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;

 private:
  struct Features {
    bool pdf = false;
    bool calendar = false;
    bool inlineImages = false;
    std::vector<std::string> visible;
    bool operator==(const Features&) const = default;
  };

  Features _features() const;
  bool _controllerBusy() const;
  bool _editable() const;
  void _build();
  void _buildForm(Gtk::Box& rows);
  void _buildJournal(Gtk::Box& rows);
  void _buildActions();
  void _refresh();
  void _onControllerChanged();
  void _setDirty();
  // Replaces the body text without counting it as an edit.
  void _setBody(const std::string& text);
  // A long text block of the read-only journal details, in a view that lays it out a screen at a
  // time.
  Gtk::Widget& _longReadOnlyText(const std::string& text);
  void _syncDocument();
  // Takes a document the document editor reports (no copy back into it).
  void _takeDocument(ValueList blocks);
  void _placeDocument(Gtk::Box& rows, bool enabled);
  void _dropDocumentEditor();
  ValueMap _documentBlobs() const;
  void _bindEntry(Gtk::Entry& entry, std::string EditorScreenState::*field);
  Gtk::Widget& _labelled(const std::string& label, Gtk::Widget& field);
  Gtk::Widget& _slot(const std::string& id);
  Gtk::Widget& _attachmentPanel(bool editable);
  Gtk::Widget& _calendarExport();
  void _placePdfExport();
  GtkFileDialogs& _files();
  ValueMap _entryBlobs() const;
  Task<void> _pickAttachment();
  const std::string* _blobPointer(std::string_view hash) const;
  Gtk::Widget& _shoppingEditor();
  Gtk::Widget& _packing();
  Task<bool> _takeShopping(ValueList items);
  Gtk::Widget& _trip(bool editable);
  void _takeTrip(ValueMap journal);
  Task<void> _addEventImages(std::string rowId);
  void _dueRow(Gtk::Box& rows);
  void _recipeRows(Gtk::Box& rows);
  void _recipeChips(Gtk::Box& rows);
  void _placeBody(Gtk::Box& rows, Gtk::TextView& view, bool tall);
  void _updateSaveButton();
  bool _onKey(GdkEventKey* event);
  void _closeAfterFrame();
  std::string _blobText(const std::string& hash) const;
  std::vector<std::string> _allTags() const;
  std::vector<std::string> _subjects() const;

  Task<void> _saveAndClose();
  Task<void> _saveAndStay();
  Task<bool> _leave();
  Task<void> _confirmLeave();
  Task<void> _chooseDate();
  Task<void> _importRecipe();

  NotesController& _controller;
  EditorScreenOptions _options;
  std::optional<ValueMap> _initialData;
  EditorScreenState _state;
  WindowLanguage _language{"de"};
  bool _built = false;
  Features _builtFeatures;
  bool _builtJournalEditing = false;
  bool _bodyEdited = false;
  bool _quiet = false;
  std::unique_ptr<SpellChecking> _spelling;
  GtkTextClipboard _clipboard;

  // The body text every body view shows.
  Glib::RefPtr<Gtk::TextBuffer> _bodyBuffer = Gtk::TextBuffer::create();
  // The end of a long body while it waits to join the buffer (see _setBody).
  std::string _bodyTail;
  bool _tailQueued = false;
  // The body of the sections that keep a formatted document; it lives across rebuilds of the
  // layout (keeping its undo history) and is made again for another language.
  std::unique_ptr<DocumentEditor> _documentEditor;
  WindowLanguage _documentLanguage{"de"};
  // The body of the other sections.
  Gtk::TextView _plainBody;
  // The code of a snippet (managed; null while absent). It keeps its own text, which it copies
  // into the body buffer after every edit.
  CodeEditor* _codeEditor = nullptr;
  ShoppingItemsEditor* _shoppingItems = nullptr;
  PackingFields* _packingFields = nullptr;
  TravelFields* _travelFields = nullptr;
  std::unique_ptr<GtkFileDialogs> _fileDialogs;

  // The action bar.
  Gtk::Box _actionBar{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _attach;
  Gtk::Box _attachContent{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Image _attachIcon;
  Gtk::Label _attachBadge;
  Gtk::Box _pdfSlot;
  Gtk::Button _unlock;
  Gtk::Button _delete;
  Gtk::Button _lock;
  Gtk::Button _save;
  bool _saveIconOnly = false;

  // The fields of the layout shown now (managed; null while absent).
  Gtk::Entry* _title = nullptr;
  Gtk::Button* _import = nullptr;
  Gtk::ToggleButton* _favoriteButton = nullptr;
  Gtk::Button* _dueButton = nullptr;
  Gtk::Widget* _copyButton = nullptr;
  TagField* _tagField = nullptr;
  FlagPicker* _flagPicker = nullptr;
  std::vector<Gtk::ToggleButton*> _chips;
  Gtk::Widget* _form = nullptr;

  Subscription _listener;
  sigc::connection _keyConnection;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
