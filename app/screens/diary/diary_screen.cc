// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/diary/diary_screen.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <cstring>
#include <set>
#include <utility>

#include "app/models/entry_helpers.h"
#include "app/models/ids.h"
#include "app/models/sections.h"
#include "app/navigation/screen_stack.h"
#include "app/screens/conflicts/column_limit.h"
#include "app/screens/editor/editor_screen.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/dialogs.h"
#include "app/widgets/kit/page.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/completion.h"
#include "toolkit/failure.h"
#include "toolkit/main_context.h"

namespace pelmora {
namespace {

constexpr int kColumnWidth = 540;
constexpr int kCoverSymbolSize = 48;
constexpr guint kCoverFadeMs = 200;

// A signal handler that keeps the entry's own handler (and every later one) from running.
void stopEmission(GtkWidget* widget, gpointer signalName) {
  g_signal_stop_emission_by_name(widget, static_cast<const char*>(signalName));
}

// A masked input for a password: the characters shown as "•", no completion, spelling or emoji
// suggestions from input methods, exposed to assistive technology as password text, and nothing
// of it ever copied or cut to a clipboard or dragged out.
void makePasswordField(Gtk::Entry& entry) {
  entry.set_visibility(false);
  entry.set_invisible_char(0x2022);
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  entry.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  entry.set_activates_default(false);
  GtkWidget* widget = GTK_WIDGET(entry.gobj());
  for (const char* signal : {"copy-clipboard", "cut-clipboard"}) {
    g_signal_connect(widget, signal, G_CALLBACK(stopEmission), const_cast<char*>(signal));
  }
  // A selection dragged out of the field hands over no text.
  g_signal_connect(
      widget, "drag-data-get",
      G_CALLBACK(+[](GtkWidget* self, GdkDragContext*, GtkSelectionData*, guint, guint) {
        g_signal_stop_emission_by_name(self, "drag-data-get");
      }),
      nullptr);
  atk_object_set_role(gtk_widget_get_accessible(widget), ATK_ROLE_PASSWORD_TEXT);
}

// Empties a password input. The entry's buffer overwrites the text it deletes.
void clearPassword(Gtk::Entry& entry) {
  if (gtk_entry_get_text_length(entry.gobj()) > 0) entry.delete_text(0, -1);
}

// The hashes the data's "attachments" list names.
std::set<std::string> attachmentHashes(const ValueMap& data) {
  std::set<std::string> hashes;
  const Value* list = data.find("attachments");
  if (!list || !list->isList()) return hashes;
  for (const Value& reference : list->asList()) {
    if (const std::string* hash = reference.isMap() ? textMember(reference, "hash") : nullptr) {
      hashes.insert(*hash);
    }
  }
  return hashes;
}

// The widget named `name` at or below `root`, or null.
Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (!container) return nullptr;
  for (Gtk::Widget* child : container->get_children()) {
    if (Gtk::Widget* found = findNamed(*child, name)) return found;
  }
  return nullptr;
}

// The revision's diary envelope, shared with the revision; null when it has none.
std::shared_ptr<const Value> envelopeOf(const RevisionPtr& revision) {
  const Value* envelope = revision ? revision->data().get("protectedDiary") : nullptr;
  if (!envelope) return nullptr;
  return std::shared_ptr<const Value>(revision, envelope);
}

ValueMap newDiaryData() {
  return ValueMap{
      {"section", "diary"}, {"title", ""}, {"body", ""}, {"tags", ValueList{}}, {"done", false}};
}

}  // namespace

// The lock view: the password (and, for a new one, its repetition), the failure text and the
// buttons. Its inputs are emptied whenever the screen lets go of them.
struct DiaryScreen::LockView : Page {
  LockView() : Page("diary-lock") {}
  ~LockView() override {
    clearPassword(password);
    clearPassword(repeat);
  }

  // The password is what the view is for: typing goes there at once.
  void on_map() override {
    Page::on_map();
    if (password.is_sensitive()) password.grab_focus();
  }

  ColumnLimit column{kColumnWidth};
  Gtk::Box rows{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Image symbol;
  Gtk::Label intro;
  Gtk::Box passwordRow{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label passwordLabel;
  Gtk::Entry password;
  Gtk::Box repeatRow{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label repeatLabel;
  Gtk::Entry repeat;
  Gtk::Label error;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Button continuePlain;
  Gtk::Button unlock;
  Gtk::Stack unlockFace;
  Gtk::Label unlockLabel;
  Gtk::Spinner unlockSpinner;
};

DiaryScreen::DiaryScreen(NotesController& controller, RevisionPtr revision, std::string section)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      _controller(controller),
      _section(section.empty() ? std::string("note") : std::move(section)) {
  nameControl(*this, "diary-screen");
  const Value* data = revision ? &revision->data() : nullptr;
  const std::string* id = data ? textMember(*data, "id") : nullptr;
  _state.entryId = id ? *id : newEntryId();
  _state.envelope = envelopeOf(revision);
  _state.protection = revision ? _state.envelope != nullptr : _section == "diary";
  _state.setupChosen = revision || _section != "journal";
  _state.editingRevision = std::move(revision);

  // The cover: the surface colour over the whole editor, fading in, taking every click.
  _coverSurface.set_visible_window(true);
  _coverSurface.set_above_child(true);
  _coverSurface.get_style_context()->add_class("diary-cover");
  _coverContent.set_halign(Gtk::ALIGN_CENTER);
  _coverContent.set_valign(Gtk::ALIGN_CENTER);
  _coverSpinner.set_size_request(kCoverSymbolSize, kCoverSymbolSize);
  hideFromScreenReaders(_coverSpinner);
  _coverSpinner.set_no_show_all(true);
  _coverLock.set_from_icon_name("changes-prevent-symbolic", Gtk::ICON_SIZE_DIALOG);
  _coverLock.set_pixel_size(kCoverSymbolSize);
  _coverLock.set_no_show_all(true);
  _keepEditing.get_style_context()->add_class("filled");
  _keepEditing.set_no_show_all(true);
  _keepEditing.signal_clicked().connect([this] {
    _state.covered = false;
    _state.failed = false;
    _render();
  });
  _coverContent.pack_start(_coverSpinner, Gtk::PACK_SHRINK);
  _coverContent.pack_start(_coverLock, Gtk::PACK_SHRINK);
  _coverContent.pack_start(_keepEditing, Gtk::PACK_SHRINK);
  _coverContent.show();
  _coverSurface.add(_coverContent);
  _coverSurface.show();
  nameControl(_cover, "diary-cover");
  _cover.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
  _cover.set_transition_duration(kCoverFadeMs);
  _cover.set_halign(Gtk::ALIGN_FILL);
  _cover.set_valign(Gtk::ALIGN_FILL);
  _cover.add(_coverSurface);
  _cover.set_no_show_all(true);
  _overlay.add_overlay(_cover);
  pack_start(_overlay, Gtk::PACK_EXPAND_WIDGET);
  _overlay.show();

  _cacheListener = _controller.diaryUnlocks().addListener([this] { _sessionExpired(); });
  _render();
  if (_state.protection && _state.envelope) {
    if (std::optional<DiarySession> borrowed =
            _controller.diaryUnlocks().borrow(*_state.envelope)) {
      DiarySession session = std::move(*borrowed);
      borrowed->destroy();
      detach(_restoreSession(std::move(session)));
    }
  }
}

DiaryScreen::~DiaryScreen() {
  _keyConnection.disconnect();
  _cacheListener.reset();
  _lifecycle.reset();
  _appearance.reset();
  _dropOpenDiary();
  if (_shown) _overlay.remove();
  _shown = nullptr;
}

// --- views ------------------------------------------------------------------------------------

const WindowLanguage& DiaryScreen::_language() const {
  return languageOf(*this);
}

DiaryScreen::View DiaryScreen::view() const {
  if (!_state.setupChosen) return View::Setup;
  if (_state.protection) return _state.openDiary ? View::Unlocked : View::Lock;
  return View::Plain;
}

void DiaryScreen::_render() {
  const View now = view();
  Gtk::Widget* target = nullptr;
  switch (now) {
    case View::Setup:
      if (!_setup) _setup = _buildSetup();
      target = _setup.get();
      break;
    case View::Lock:
      if (!_lockView) _lockView = _buildLock();
      target = _lockView.get();
      break;
    case View::Unlocked:
    case View::Plain:
      if (!_editor || _shownEditorKey != _state.editorKey || _editorView != now) {
        if (_editor) _discard(std::move(_editor));
        _editor = _buildEditor(now == View::Unlocked);
        _shownEditorKey = _state.editorKey;
        _editorView = now;
      }
      target = _editor.get();
      break;
  }
  if (target != _shown) _showMain(target);
  if (now != View::Setup && _setup) _discard(std::move(_setup));
  if (now != View::Lock && _lockView) {
    _clearInputs();
    _discard(std::move(_lockView));
  }
  if (now != View::Unlocked && now != View::Plain && _editor) _discard(std::move(_editor));
  _updateLock();
  _updateCover();
}

void DiaryScreen::_showMain(Gtk::Widget* widget) {
  if (_shown) _overlay.remove();
  _shown = widget;
  if (!widget) return;
  _overlay.add(*widget);
  widget->show();
}

// A view may go from inside one of its own handlers (a button that switches the view): it leaves
// the screen at once and is destroyed once the current event is handled.
void DiaryScreen::_discard(std::unique_ptr<Gtk::Widget> widget) {
  if (!widget) return;
  if (widget.get() == _shown) _showMain(nullptr);
  widget->hide();
  const bool scheduled = !_discarded.empty();
  _discarded.push_back(std::move(widget));
  if (scheduled) return;
  const LifetimeGuard::Token alive = _lifetime.token();
  Glib::signal_idle().connect_once([this, alive] {
    if (alive) _discarded.clear();
  });
}

std::unique_ptr<Page> DiaryScreen::_buildSetup() {
  const WindowLanguage& language = _language();
  _builtLanguage = language.code();
  auto page = std::make_unique<Page>("diary-setup");
  page->setTitle(language.tr("Diary"));
  auto* column = Gtk::make_managed<ColumnLimit>(kColumnWidth);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_vexpand(true);
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  auto* symbol = Gtk::make_managed<Gtk::Image>();
  symbol->set_from_icon_name("accessories-dictionary-symbolic", Gtk::ICON_SIZE_DIALOG);
  symbol->set_pixel_size(kCoverSymbolSize);
  symbol->set_halign(Gtk::ALIGN_START);
  hideFromScreenReaders(*symbol);
  auto* heading = Gtk::make_managed<Gtk::Label>(language.tr("Set up your diary"));
  styleText(*heading, TextStyle::Headline);
  heading->set_xalign(0);
  heading->set_line_wrap(true);
  nameControl(*heading, "setup-diary-heading");
  auto* text = Gtk::make_managed<Gtk::Label>(language.tr(
      "One diary for all your days. A password encrypts text and photos; without one they remain "
      "readable."));
  text->set_xalign(0);
  text->set_line_wrap(true);
  text->set_max_width_chars(70);
  nameControl(*text, "setup-diary-text");

  auto button = [](const std::string& label, const char* icon) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    inner->set_halign(Gtk::ALIGN_CENTER);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    hideFromScreenReaders(*image);
    auto* text = Gtk::make_managed<Gtk::Label>(label);
    text->set_line_wrap(true);
    text->set_justify(Gtk::JUSTIFY_CENTER);
    inner->pack_start(*image, Gtk::PACK_SHRINK);
    inner->pack_start(*text, Gtk::PACK_SHRINK);
    b->add(*inner);
    return b;
  };
  const std::string protectedLabel = language.tr("Encrypt with a password");
  Gtk::Button* protect = button(protectedLabel, "changes-prevent-symbolic");
  protect->get_style_context()->add_class("filled");
  nameControl(*protect, "setup-diary-protected", protectedLabel);
  protect->signal_clicked().connect([this] {
    _state.setupChosen = true;
    _state.protection = true;
    _render();
    if (_lockView) _lockView->password.grab_focus();
  });
  const std::string plainLabel = language.tr("Continue without a password");
  Gtk::Button* plain = button(plainLabel, "accessories-dictionary-symbolic");
  nameControl(*plain, "setup-diary-plain", plainLabel);
  plain->signal_clicked().connect([this] {
    _state.setupChosen = true;
    _render();
  });

  rows->pack_start(*symbol, Gtk::PACK_SHRINK);
  rows->pack_start(*heading, Gtk::PACK_SHRINK);
  rows->pack_start(*text, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  buttons->set_margin_top(8);
  buttons->pack_start(*protect, Gtk::PACK_SHRINK);
  buttons->pack_start(*plain, Gtk::PACK_SHRINK);
  rows->pack_start(*buttons, Gtk::PACK_SHRINK);
  column->add(*rows);
  page->content().pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  column->show_all();
  return page;
}

std::unique_ptr<DiaryScreen::LockView> DiaryScreen::_buildLock() {
  const WindowLanguage& language = _language();
  _builtLanguage = language.code();
  auto view = std::make_unique<LockView>();
  LockView& v = *view;
  v.setTitle(language.tr("Diary"));
  v.onBack([this] {
    if (!_state.busy && !_state.dirty) {
      _leaveScreen();
    } else {
      detach(_backFromLock());
    }
  });
  v.column.set_valign(Gtk::ALIGN_CENTER);
  v.column.set_vexpand(true);
  v.symbol.set_from_icon_name("changes-prevent-symbolic", Gtk::ICON_SIZE_DIALOG);
  v.symbol.set_pixel_size(kCoverSymbolSize);
  v.symbol.set_halign(Gtk::ALIGN_START);
  hideFromScreenReaders(v.symbol);
  v.intro.set_text(
      language.tr("The password protects this diary and its images. At least 12 characters. "
                  "Recovery without the password is impossible."));
  v.intro.set_xalign(0);
  v.intro.set_line_wrap(true);
  v.intro.set_max_width_chars(70);
  nameControl(v.intro, "diary-lock-text");

  const std::string passwordName = language.tr("Password");
  v.passwordLabel.set_text(passwordName);
  v.passwordLabel.set_xalign(0);
  styleText(v.passwordLabel, TextStyle::Label);
  v.passwordLabel.set_mnemonic_widget(v.password);
  makePasswordField(v.password);
  nameControl(v.password, "diary-password", passwordName);
  v.password.signal_activate().connect([this] { detach(unlock()); });
  v.passwordRow.pack_start(v.passwordLabel, Gtk::PACK_SHRINK);
  v.passwordRow.pack_start(v.password, Gtk::PACK_SHRINK);

  const std::string repeatName = language.tr("Repeat password");
  v.repeatLabel.set_text(repeatName);
  v.repeatLabel.set_xalign(0);
  styleText(v.repeatLabel, TextStyle::Label);
  v.repeatLabel.set_mnemonic_widget(v.repeat);
  makePasswordField(v.repeat);
  nameControl(v.repeat, "diary-password-repeat", repeatName);
  v.repeat.signal_activate().connect([this] { detach(unlock()); });
  v.repeatRow.pack_start(v.repeatLabel, Gtk::PACK_SHRINK);
  v.repeatRow.pack_start(v.repeat, Gtk::PACK_SHRINK);
  v.repeatRow.set_no_show_all(true);
  v.repeatLabel.show();
  v.repeat.show();

  v.error.set_text(language.tr("Could not verify the password or diary."));
  v.error.set_xalign(0);
  v.error.set_line_wrap(true);
  v.error.get_style_context()->add_class("error-text");
  nameControl(v.error, "diary-error");
  v.error.set_no_show_all(true);

  const std::string plainLabel = language.tr("Continue without a password");
  v.continuePlain.set_label(plainLabel);
  v.continuePlain.get_style_context()->add_class("flat");
  nameControl(v.continuePlain, "diary-continue-plain", plainLabel);
  v.continuePlain.signal_clicked().connect([this] { cancelProtection(); });
  v.continuePlain.set_no_show_all(true);

  const std::string unlockLabel = language.tr("Unlock");
  v.unlockLabel.set_text(unlockLabel);
  v.unlockSpinner.set_size_request(16, 16);
  v.unlockSpinner.set_halign(Gtk::ALIGN_CENTER);
  hideFromScreenReaders(v.unlockSpinner);
  v.unlockFace.add(v.unlockLabel, "label");
  v.unlockFace.add(v.unlockSpinner, "spinner");
  v.unlockFace.set_homogeneous(true);
  v.unlock.add(v.unlockFace);
  v.unlock.get_style_context()->add_class("suggested-action");
  nameControl(v.unlock, "diary-unlock", unlockLabel);
  v.unlock.signal_clicked().connect([this] { detach(unlock()); });

  v.buttons.set_halign(Gtk::ALIGN_END);
  v.buttons.set_margin_top(8);
  v.buttons.pack_start(v.continuePlain, Gtk::PACK_SHRINK);
  v.buttons.pack_start(v.unlock, Gtk::PACK_SHRINK);

  v.rows.pack_start(v.symbol, Gtk::PACK_SHRINK);
  v.rows.pack_start(v.intro, Gtk::PACK_SHRINK);
  v.rows.pack_start(v.passwordRow, Gtk::PACK_SHRINK);
  v.rows.pack_start(v.repeatRow, Gtk::PACK_SHRINK);
  v.rows.pack_start(v.error, Gtk::PACK_SHRINK);
  v.rows.pack_start(v.buttons, Gtk::PACK_SHRINK);
  v.column.add(v.rows);
  v.content().pack_start(v.column, Gtk::PACK_EXPAND_WIDGET);
  v.column.show_all();
  return view;
}

void DiaryScreen::_updateLock() {
  if (!_lockView) return;
  LockView& v = *_lockView;
  const bool busy = _state.busy;
  const bool creating = _state.creating();
  v.repeatRow.set_visible(creating);
  v.error.set_visible(_state.failed);
  v.continuePlain.set_visible(creating && _state.pendingData.has_value());
  for (Gtk::Widget* control :
       std::initializer_list<Gtk::Widget*>{&v.password, &v.repeat, &v.continuePlain, &v.unlock}) {
    control->set_sensitive(!busy);
  }
  v.unlockFace.set_visible_child(busy ? "spinner" : "label");
  if (busy) {
    v.unlockSpinner.start();
  } else {
    v.unlockSpinner.stop();
  }
}

void DiaryScreen::_updateCover() {
  const bool show = view() == View::Unlocked && _state.covered;
  if (!show) {
    _cover.hide();
    _cover.set_reveal_child(false);
    return;
  }
  const bool busy = _state.busy;
  const bool offerEditing = !busy && _state.failed && !_state.backgrounded;
  _coverSpinner.set_visible(busy);
  if (busy) {
    _coverSpinner.start();
  } else {
    _coverSpinner.stop();
  }
  _coverLock.set_visible(!busy && !offerEditing);
  const std::string keepEditing = _language().tr("Keep editing");
  _keepEditing.set_label(keepEditing);
  nameControl(_keepEditing, "diary-keep-editing", keepEditing);
  nameControl(_coverLock, "diary-locked", _language().tr("Diary locked"));
  _keepEditing.set_visible(offerEditing);
  if (!_cover.get_visible()) _cover.show();
  _cover.set_reveal_child(true);
  if (offerEditing) _keepEditing.grab_focus();
}

std::unique_ptr<EditorScreen> DiaryScreen::_buildEditor(bool unlocked) {
  EditorScreenOptions options;
  options.controller = &_controller;
  options.revision = _state.editingRevision;
  if (unlocked) {
    options.initialSection = "diary";
    options.data = _state.openDiary->data;
    options.extraBlobs = _state.openDiary->blobs;
    options.onDiarySave = [this](ValueMap data, ValueMap blobs) {
      return save(std::move(data), std::move(blobs));
    };
    options.onLock = [this] { detach(lock()); };
  } else {
    options.initialSection = _section == "diary" ? std::string("journal") : _section;
    options.data = _state.pendingData;
    options.extraBlobs = _state.pendingBlobs;
  }
  options.onChangeProtection = [this](bool protect) { detach(changeProtection(protect)); };
  return std::make_unique<EditorScreen>(std::move(options));
}

void DiaryScreen::_replaceEditor() {
  ++_state.editorKey;
}

void DiaryScreen::_markDirtyAfterFrame() {
  const LifetimeGuard::Token alive = _lifetime.token();
  const int key = _state.editorKey;
  postToMainContext([this, alive, key] {
    if (!alive || !_editor || _shownEditorKey != key) return;
    _editor->markDirty();
  });
}

// The protection switch of the editor shows the protection the screen has, after a change was
// refused or cancelled.
void DiaryScreen::_showProtection() {
  const LifetimeGuard::Token alive = _lifetime.token();
  postToMainContext([this, alive] {
    if (!alive || !_editor) return;
    auto* toggle = dynamic_cast<Gtk::Switch*>(findNamed(*_editor, "diary-password-protection"));
    if (toggle && toggle->get_active() != _state.protection) toggle->set_active(_state.protection);
  });
}

void DiaryScreen::_clearInputs() {
  if (!_lockView) return;
  clearPassword(_lockView->password);
  clearPassword(_lockView->repeat);
}

void DiaryScreen::_dropOpenDiary() {
  if (!_state.openDiary) return;
  _state.openDiary->session.destroy();
  _state.openDiary.reset();
}

void DiaryScreen::_leaveScreen() {
  if (auto* stack = dynamic_cast<ScreenStack*>(get_parent())) stack->remove(*this);
}

// --- operations -------------------------------------------------------------------------------

Task<void> DiaryScreen::unlock() {
  if (_state.busy || !_lockView) co_return;
  _state.lockRequested = false;
  const bool creating = _state.creating();
  // The typed texts stay in the inputs' buffers; only the password handed to the worker is
  // copied, and that copy is wiped there.
  const char* typed = gtk_entry_get_text(_lockView->password.gobj());
  if (creating) {
    const char* repeated = gtk_entry_get_text(_lockView->repeat.gobj());
    const bool longEnough =
        g_utf8_strlen(typed, -1) >= static_cast<glong>(DiaryCrypto::minPasswordCodePoints);
    if (!longEnough || std::strcmp(typed, repeated) != 0) {
      _clearInputs();
      _state.failed = true;
      _render();
      co_return;
    }
  }
  std::string password(typed);
  _state.busy = true;
  _state.failed = false;
  _render();

  const LifetimeGuard::Token alive = _lifetime.token();
  std::optional<OpenDiary> opened;
  bool failed = false;
  try {
    if (creating) {
      std::string entryId = _state.entryId;
      // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
      Task<DiarySession> deriving = DiaryCrypto::create(std::move(password), std::move(entryId));
      wipeSecret(password);
      DiarySession session = co_await std::move(deriving);
      if (alive && !_state.backgrounded) {
        ValueMap data = _state.pendingData ? *_state.pendingData : newDiaryData();
        opened.emplace(OpenDiary{std::move(session), std::move(data), _state.pendingBlobs});
      } else {
        session.destroy();
      }
    } else {
      std::shared_ptr<const Value> envelope = _state.envelope;
      Task<OpenDiary> opening = DiaryCrypto::open(std::move(password), std::move(envelope));
      wipeSecret(password);
      OpenDiary result = co_await std::move(opening);
      if (alive && !_state.backgrounded) {
        opened.emplace(std::move(result));
      } else {
        result.session.destroy();
      }
    }
  } catch (const std::exception&) {
    failed = true;
  }
  wipeSecret(password);
  if (!alive) {
    if (opened) opened->session.destroy();
    co_return;
  }
  if (opened) {
    try {
      _clearInputs();
      _controller.diaryUnlocks().remember(opened->session);
      _dropOpenDiary();
      _state.openDiary = std::move(opened);
      _state.pendingData.reset();
      _state.pendingBlobs = ValueMap();
      _state.covered = false;
    } catch (const std::exception&) {
      if (opened) opened->session.destroy();
      failed = true;
    }
  }
  if (failed) _state.failed = true;
  _clearInputs();
  _state.busy = false;
  _render();
  if (_state.openDiary && _state.dirty) _markDirtyAfterFrame();
  if (_state.lockRequested || _state.backgrounded) {
    _state.lockRequested = false;
    detach(lock());
  }
}

Task<void> DiaryScreen::lock(bool clearCache) {
  if (_state.busy) {
    _state.lockRequested = true;
    co_return;
  }
  if (!_state.openDiary) {
    if (clearCache) _controller.diaryUnlocks().clear();
    co_return;
  }
  ValueMap data = _editor ? _editor->draftData() : _state.openDiary->data;
  if (_editor) _state.dirty = _editor->state().dirty;
  ValueMap blobs = _draftBlobs(data);
  _state.busy = true;
  _state.covered = true;
  if (clearCache) _controller.diaryUnlocks().clear();
  _state.lockRequested = false;
  _render();

  const LifetimeGuard::Token alive = _lifetime.token();
  try {
    DiarySession session = _state.openDiary->session.copy();
    // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
    Task<ValueMap> sealing =
        DiaryCrypto::seal(std::move(session), std::move(data), std::move(blobs));
    ValueMap envelope = co_await std::move(sealing);
    if (!alive) co_return;
    _state.envelope = std::make_shared<const Value>(std::move(envelope));
    _dropOpenDiary();
    _replaceEditor();
    _state.failed = false;
  } catch (const std::exception&) {
    if (!alive) co_return;
    _state.failed = true;
  }
  _state.busy = false;
  _render();
  if (_state.lockRequested && _state.openDiary) {
    _state.lockRequested = false;
    detach(lock());
  }
}

// The contents of the draft's attachments, as the editor would hand them over: what was added
// in the editor, else the diary's own, else the notebook's.
ValueMap DiaryScreen::_draftBlobs(const ValueMap& data) const {
  ValueMap blobs;
  for (const std::string& hash : attachmentHashes(data)) {
    const Value* text = nullptr;
    if (_editor) text = _editor->state().newBlobs.find(hash);
    if (!text && _state.openDiary) text = _state.openDiary->blobs.find(hash);
    if (!text && !_state.openDiary) text = _state.pendingBlobs.find(hash);
    if (text && text->isString()) {
      blobs.set(hash, *text);
    } else if (const std::string* stored = _controller.notebook().attachmentBlob(hash)) {
      blobs.set(hash, *stored);
    }
  }
  return blobs;
}

Task<bool> DiaryScreen::save(ValueMap data, ValueMap blobs) {
  if (!_state.openDiary || _state.busy) co_return false;
  const LifetimeGuard::Token alive = _lifetime.token();
  ValueMap envelope;
  try {
    DiarySession session = _state.openDiary->session.copy();
    // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
    Task<ValueMap> sealing =
        DiaryCrypto::seal(std::move(session), std::move(data), std::move(blobs));
    envelope = co_await std::move(sealing);
  } catch (const std::exception&) {
    co_return false;
  }
  if (!alive) co_return false;
  SaveItemRequest request;
  if (_state.editingRevision) {
    request.key = _state.editingRevision->key();
    request.baseRevision = _state.editingRevision->id();
  }
  request.section = "diary";
  request.journal = ValueMap{{"protectedDiary", std::move(envelope)}};
  const bool saved = co_await _controller.saveItem(std::move(request));
  if (!alive) co_return saved;
  if (saved) {
    _state.dirty = false;
    _state.editingRevision = _controller.notebook().current("item:" + _state.entryId);
    _state.envelope = envelopeOf(_state.editingRevision);
  }
  co_return saved;
}

Task<void> DiaryScreen::changeProtection(bool protect) {
  if (_state.busy || protect == _state.protection || !_editor) {
    _showProtection();
    co_return;
  }
  const int key = _state.editorKey;
  _state.editingRevision = _editor->state().savedRevision;
  if (_state.editingRevision) {
    if (const std::string* id = textMember(_state.editingRevision->data(), "id")) {
      _state.entryId = *id;
    }
    const WindowLanguage& language = _language();
    Question question{
        protect ? "enable-protection" : "remove-protection",
        protect ? language.tr("Enable password protection?")
                : language.tr("Remove password protection?"),
        protect ? language.tr("This diary will be encrypted from now on. Earlier unencrypted "
                              "versions and backups remain readable.")
                : language.tr("This diary will be saved and synced without a password. Its "
                              "contents will be readable as plain text."),
        language.tr("Save")};
    const LifetimeGuard::Token alive = _lifetime.token();
    const bool agreed = co_await confirm(*this, std::move(question));
    if (!alive) co_return;
    if (!agreed || !_editor || _state.editorKey != key || _state.busy) {
      _showProtection();
      co_return;
    }
  }
  ValueMap data = _editor->draftData();
  data.set("section", protect ? "diary" : "journal");
  ValueMap blobs;
  const ValueMap all = _editor->draftBlobs();
  for (const std::string& hash : attachmentHashes(data)) {
    if (const Value* text = all.find(hash)) blobs.set(hash, *text);
  }
  _dropOpenDiary();
  _controller.diaryUnlocks().clear();
  _state.pendingData = std::move(data);
  _state.pendingBlobs = std::move(blobs);
  _state.envelope.reset();
  _state.protection = protect;
  _state.dirty = true;
  _state.failed = false;
  _state.covered = false;
  _replaceEditor();
  _render();
  _markDirtyAfterFrame();
  if (_lockView) _lockView->password.grab_focus();
}

void DiaryScreen::cancelProtection() {
  if (!_state.creating() || !_state.pendingData || _state.busy) return;
  _state.protection = false;
  _state.pendingData->set("section", "journal");
  _clearInputs();
  _state.failed = false;
  _replaceEditor();
  _render();
  _markDirtyAfterFrame();
}

Task<void> DiaryScreen::_restoreSession(DiarySession session) {
  const LifetimeGuard::Token alive = _lifetime.token();
  _state.busy = true;
  _render();
  try {
    std::shared_ptr<const Value> envelope = _state.envelope;
    // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
    Task<OpenDiary> opening = DiaryCrypto::openWithSession(std::move(session), std::move(envelope));
    session.destroy();
    OpenDiary opened = co_await std::move(opening);
    if (!alive) {
      opened.session.destroy();
      co_return;
    }
    if (!_state.backgrounded && _controller.diaryUnlocks().active()) {
      _dropOpenDiary();
      _state.openDiary = std::move(opened);
    } else {
      opened.session.destroy();
    }
  } catch (const std::exception&) {
    if (!alive) co_return;
    _controller.diaryUnlocks().clear();
  }
  session.destroy();
  _state.busy = false;
  _render();
  if (_state.openDiary && (_state.lockRequested || _state.backgrounded)) {
    _state.lockRequested = false;
    detach(lock());
  }
}

void DiaryScreen::_sessionExpired() {
  if (!_state.openDiary) return;
  if (_state.busy) {
    _state.lockRequested = true;
  } else {
    detach(lock(false));
  }
}

void DiaryScreen::onLifecycle(LifecycleState state) {
  switch (state) {
    case LifecycleState::Inactive:
      _state.covered = true;
      _render();
      break;
    case LifecycleState::Resumed:
      _state.backgrounded = false;
      if (!_state.busy && !_state.failed) _state.covered = false;
      _render();
      break;
    case LifecycleState::Hidden:
    case LifecycleState::Paused:
      _state.backgrounded = true;
      _clearInputs();
      detach(lock());
      _render();
      break;
    case LifecycleState::Detached:
      break;
  }
}

Task<bool> DiaryScreen::prepareToLeave() {
  if (_state.busy) co_return false;
  const LifetimeGuard::Token alive = _lifetime.token();
  switch (view()) {
    case View::Setup:
      // Nothing has been written yet.
      co_return true;
    case View::Lock: {
      if (!_state.dirty) co_return true;
      const WindowLanguage& language = _language();
      Choice choice{"discard-draft",
                    language.tr("Discard draft?"),
                    language.tr("Your changes have not been saved."),
                    {{"cancel", language.tr("Keep editing")}, {"confirm", language.tr("Discard")}},
                    true};
      const int answer = co_await choose(*this, std::move(choice));
      const bool discard = alive && answer == 1;
      co_return discard;
    }
    case View::Unlocked:
    case View::Plain:
      break;
  }
  if (!_editor) co_return false;
  const bool agreed = co_await _editor->prepareToLeave();
  co_return agreed&& static_cast<bool>(alive);
}

Task<void> DiaryScreen::_backFromLock() {
  const LifetimeGuard::Token alive = _lifetime.token();
  const bool agreed = co_await prepareToLeave();
  if (!alive || !agreed) co_return;
  _state.dirty = false;
  postToMainContext([this, alive] {
    if (alive) _leaveScreen();
  });
}

// --- the window -------------------------------------------------------------------------------

void DiaryScreen::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Box::on_hierarchy_changed(previousToplevel);
  _keyConnection.disconnect();
  _lifecycle.reset();
  _appearance.reset();
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    // Before the focused control sees the key: nothing reaches the diary under its cover.
    _keyConnection = window->signal_key_press_event().connect(
        [this](GdkEventKey* event) { return _onWindowKey(event); }, false);
  }
  if (PelmoraApp* app = PelmoraApp::of(*this)) {
    _lifecycle = app->observeLifecycle([this](LifecycleState state) { onLifecycle(state); });
    _appearance = app->observeAppearance([this] { _retranslate(); });
  }
  _retranslate();
}

// The setup and lock views are built in the window's language; a new language builds them again.
void DiaryScreen::_retranslate() {
  if (_language().code() == _builtLanguage) return;
  if (_setup) _discard(std::move(_setup));
  if (_lockView) {
    _clearInputs();
    _discard(std::move(_lockView));
  }
  _render();
}

bool DiaryScreen::_onWindowKey(GdkEventKey*) {
  if (view() != View::Unlocked || !_state.covered || !get_mapped()) return false;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  if (focus && _keepEditing.get_visible() && focus == &_keepEditing) return false;
  return true;
}

}  // namespace pelmora
