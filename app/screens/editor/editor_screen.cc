// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/editor/editor_screen.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/expander.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/liststore.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <utility>

#include "app/models/attachments.h"
#include "app/models/calendar_date.h"
#include "app/models/document.h"
#include "app/models/entry_details.h"
#include "app/models/entry_helpers.h"
#include "app/models/entry_save.h"
#include "app/models/ids.h"
#include "app/models/sections.h"
#include "app/models/text_utils.h"
#include "app/screens/document/document_editor.h"
#include "app/screens/editor/attachment_panel.h"
#include "app/screens/editor/attachment_picker.h"
#include "app/screens/editor/calendar_export_button.h"
#include "app/screens/editor/code_editor.h"
#include "app/screens/editor/editor_dialogs.h"
#include "app/screens/editor/journal_photos.h"
#include "app/screens/editor/pdf_export_button.h"
#include "app/screens/lists/packing_fields.h"
#include "app/screens/lists/recipe_categories.h"
#include "app/screens/lists/recipe_import_dialog.h"
#include "app/screens/lists/shopping_items_editor.h"
#include "app/screens/lists/travel_fields.h"
#include "app/screens/pelmora_app.h"
#include "app/services/failure_text.h"
#include "app/services/notes_controller.h"
#include "app/services/recipe_text.h"
#include "app/widgets/compact_date.h"
#include "app/widgets/content_copy_button.h"
#include "app/widgets/due_badge.h"
#include "app/widgets/flag_picker.h"
#include "app/widgets/form_list.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/dialogs.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "app/widgets/tag_field.h"
#include "toolkit/completion.h"
#include "toolkit/failure.h"
#include "toolkit/gtk_file_dialogs.h"
#include "toolkit/main_context.h"

namespace pelmora {
namespace {

constexpr std::array<std::string_view, 22> kCodeLanguages = {
    "Bash", "C",          "C#",    "C++",        "CSS",      "Dart", "Go",         "HTML",
    "Java", "JavaScript", "JSON",  "Kotlin",     "Markdown", "PHP",  "PowerShell", "Python",
    "Rust", "SQL",        "Swift", "TypeScript", "XML",      "YAML"};

// The sections the category selector offers, in its order (the diary never).
constexpr std::array<std::string_view, 10> kChoosableSections = {
    "note",   "task",     "idea",    "snippet", "shopping",
    "recipe", "homework", "packing", "travel",  "journal"};

// The keys of an entry that the trip and packing fields own.
constexpr std::array<std::string_view, 6> kJournalKeys = {
    "packingKind", "packingBase", "destination", "travelStart", "travelEnd", "travelEvents"};

std::string trimmed(std::string_view text) {
  return std::string(trimSpace(text));
}

bool blank(std::string_view text) {
  return trimSpace(text).empty();
}

std::string textOf(const ValueMap& data, std::string_view key) {
  return textField(data, key);
}

std::optional<std::string> optionalText(const ValueMap& data, std::string_view key) {
  const Value* value = data.find(key);
  if (value && value->isString()) return value->asString();
  return std::nullopt;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream stream(text);
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

const std::string* hashOf(const Value& value) {
  const Value* hash = value.get("hash");
  return hash ? hash->ifString() : nullptr;
}

bool isImageBlock(const Value& block) {
  const Value* type = block.get("type");
  return type && type->ifString() && *type->ifString() == "image";
}

std::string joinTags(const std::vector<std::string>& tags) {
  std::string text;
  for (const std::string& tag : tags) {
    if (!text.empty()) text += ", ";
    text += tag;
  }
  return text;
}

}  // namespace

EditorScreen::EditorScreen(EditorScreenOptions options)
    : Page("entry-screen", Page::Options{.backButton = true, .scrolling = false}),
      _controller(*options.controller),
      _options(std::move(options)) {
  if (_options.data) {
    _initialData = *_options.data;
  } else if (_options.revision && _options.revision->data().isMap()) {
    _initialData = _options.revision->data().asMap();
  }
  const ValueMap empty;
  const ValueMap& data = _initialData ? *_initialData : empty;
  EditorScreenState& s = _state;
  const std::string* section = data.find("section") ? data.find("section")->ifString() : nullptr;
  s.section = section ? *section : _options.initialSection;
  s.title = textOf(data, "title");
  const std::string body = textOf(data, "body");
  std::vector<std::string> tags;
  if (const Value* list = data.find("tags"); list && list->isList()) {
    for (const Value& tag : list->asList()) {
      if (tag.isString()) tags.push_back(tag.asString());
    }
  }
  s.tags = joinTags(tags);
  s.done = flagField(data, "done");
  for (std::string_view key : kJournalKeys) {
    if (const Value* value = data.find(key)) s.journal.set(std::string(key), *value);
  }
  if (const Value* blocks = data.find("bodyBlocks");
      blocks && blocks->isList() && !blocks->asList().empty()) {
    s.blocks = blocks->asList();
  } else {
    s.blocks = ValueList{Value(ValueMap{{"type", "text"}, {"text", body}})};
  }
  s.dueDate = optionalText(data, "dueDate");
  s.flag = optionalText(data, "flag");
  s.language = textOf(data, "codeLanguage");
  s.observedLanguage = s.language;
  if (const Value* items = data.find("shoppingItems"); items && items->isList()) {
    s.shopping = items->asList();
  }
  s.shop = textOf(data, "shoppingStore");
  s.subject = textOf(data, "subject");
  s.servings = textOf(data, "recipeYield");
  if (const Value* lines = data.find("recipeIngredients"); lines && lines->isList()) {
    for (const Value& line : lines->asList()) {
      if (!line.isString()) continue;
      if (!s.ingredients.empty()) s.ingredients += "\n";
      s.ingredients += line.asString();
    }
  }
  s.favorite = flagField(data, "favorite");
  s.attachments = attachmentRefs(data);
  for (const Value& reference : s.attachments) {
    if (const std::string* hash = hashOf(reference)) s.knownAttachments[*hash] = reference;
  }
  const std::string* id = data.find("id") ? data.find("id")->ifString() : nullptr;
  s.calendarId = id ? *id : newUuid();
  s.savedRevision = _options.revision;
  s.journalEditing = !_options.revision;

  // The note-like sections keep their text in the document.
  if (!richBody()) _setBody(body);
  _bodyBuffer->signal_changed().connect([this] {
    if (_quiet) return;
    _bodyEdited = true;
    _setDirty();
  });
  for (Gtk::TextView* view : {&_plainBody}) {
    view->set_buffer(_bodyBuffer);
    view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view->set_accepts_tab(false);
    view->set_left_margin(12);
    view->set_right_margin(12);
    view->set_top_margin(10);
    view->set_bottom_margin(10);
    view->get_style_context()->add_class("editor-text");
  }
  _plainBody.set_pixels_inside_wrap(6);
  _plainBody.set_pixels_below_lines(6);

  // The action bar.
  _attachIcon.set_from_icon_name("mail-attachment-symbolic", Gtk::ICON_SIZE_BUTTON);
  hideFromScreenReaders(_attachIcon);
  _attachBadge.get_style_context()->add_class("count-badge");
  _attachContent.pack_start(_attachIcon, Gtk::PACK_SHRINK);
  _attachContent.pack_start(_attachBadge, Gtk::PACK_SHRINK);
  _attachContent.show_all();
  _pdfSlot.show();
  _attach.add(_attachContent);
  _attach.get_style_context()->add_class("flat");
  _unlock.set_image_from_icon_name("changes-allow-symbolic", Gtk::ICON_SIZE_BUTTON);
  _unlock.set_always_show_image(true);
  _lock.set_image_from_icon_name("changes-prevent-symbolic", Gtk::ICON_SIZE_BUTTON);
  _lock.set_always_show_image(true);
  _delete.set_image_from_icon_name("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON);
  _delete.set_always_show_image(true);
  _save.get_style_context()->add_class("suggested-action");
  _actionBar.pack_start(_attach, Gtk::PACK_SHRINK);
  _actionBar.pack_start(_pdfSlot, Gtk::PACK_SHRINK);
  _actionBar.pack_start(_unlock, Gtk::PACK_SHRINK);
  _actionBar.pack_start(_delete, Gtk::PACK_SHRINK);
  _actionBar.pack_start(_lock, Gtk::PACK_SHRINK);
  _actionBar.pack_start(_save, Gtk::PACK_SHRINK);
  addAction(_actionBar);
  _attach.signal_clicked().connect([this] { detach(_pickAttachment()); });
  _unlock.signal_clicked().connect([this] {
    _state.journalEditing = true;
    _build();
  });
  _delete.signal_clicked().connect([this] { detach(deleteEntry()); });
  _lock.signal_clicked().connect([this] {
    if (_options.onLock) _options.onLock();
  });
  _save.signal_clicked().connect([this] { detach(_saveAndClose()); });

  content().set_margin_start(0);
  content().set_margin_end(0);
  content().set_margin_top(0);
  content().set_margin_bottom(0);

  onBack([this] {
    if (_state.leaveAllowed || !_state.dirty) {
      leave();
    } else if (!_state.saving) {
      detach(_confirmLeave());
    }
  });
  _listener = _controller.addListener([this] { _onControllerChanged(); });
}

EditorScreen::~EditorScreen() {
  _keyConnection.disconnect();
  _listener.reset();
  // The body views are members: they leave the layout before it goes.
  if (Gtk::Widget* parent = _plainBody.get_parent()) {
    dynamic_cast<Gtk::Container*>(parent)->remove(_plainBody);
  }
  _dropDocumentEditor();
  if (_form) {
    content().remove(*_form);
    delete _form;
  }
}

// --- derived values ---------------------------------------------------------------------------

std::string EditorScreen::body() const {
  if (richBody()) return documentText(_state.blocks);
  return _bodyBuffer->get_text(true).raw() + _bodyTail;
}

namespace {

// Where a long text is cut for its first step into a text view: after the last line break within
// the first `limit` bytes, else at a character boundary there.
std::size_t firstStep(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t head = text.rfind('\n', limit);
  if (head == std::string::npos || head == 0) {
    head = limit;
    while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80) --head;
    return head;
  }
  return head + 1;
}

}  // namespace

Gtk::Widget& EditorScreen::_longReadOnlyText(const std::string& text) {
  auto* view = Gtk::make_managed<Gtk::TextView>();
  view->set_editable(false);
  view->set_cursor_visible(false);
  view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view->set_pixels_inside_wrap(6);
  view->set_pixels_below_lines(6);
  view->get_style_context()->add_class("editor-text");
  nameControl(*view, "journal-text", _language.tr("Content"));
  // In two steps, as the editable body (see _setBody).
  const std::size_t head = firstStep(text, kFirstBodyBytes);
  view->get_buffer()->set_text(text.substr(0, head));
  if (head < text.size()) {
    Glib::signal_idle().connect(sigc::track_obj(
                                    [view, tail = text.substr(head)] {
                                      if (!view->get_mapped())
                                        return true;  // not shown yet: the view measures nothing
                                      view->get_buffer()->insert(view->get_buffer()->end(), tail);
                                      return false;
                                    },
                                    *view),
                                Glib::PRIORITY_LOW);
  }
  return *view;
}

void EditorScreen::_setBody(const std::string& text) {
  // A long text goes in in two steps: what fills the first screens now, the rest once the view
  // has measured those lines. GTK's text view draws a margin below what is shown and lays out
  // every line it has not measured there, which for the whole text would take a second.
  const std::size_t head = firstStep(text, kFirstBodyBytes);
  _quiet = true;
  _bodyBuffer->set_text(text.substr(0, head));
  // At the start: a cursor at the end of a long text would have every line laid out first.
  _bodyBuffer->place_cursor(_bodyBuffer->begin());
  _quiet = false;
  _bodyTail = text.substr(head);
  if (_bodyTail.empty() || _tailQueued) return;
  _tailQueued = true;
  const LifetimeGuard::Token alive = _lifetime.token();
  // Below the priority of drawing and of the view's own measuring.
  Glib::signal_idle().connect(
      [this, alive] {
        if (!alive) return false;
        if (!get_mapped()) return true;  // not shown yet: the view measures nothing
        _tailQueued = false;
        std::string tail = std::move(_bodyTail);
        _bodyTail.clear();
        _quiet = true;
        _bodyBuffer->insert(_bodyBuffer->end(), tail);
        _quiet = false;
        return false;
      },
      Glib::PRIORITY_LOW);
}

bool EditorScreen::richBody() const {
  const std::string& s = _state.section;
  return s == "note" || s == "idea" || s == "travel" || s == "journal" || s == "diary";
}

bool EditorScreen::journalMode() const {
  const std::string& s = _state.section;
  return s == "travel" || s == "journal" || s == "diary";
}

bool EditorScreen::isDiary() const {
  return sectionCategory(_state.section) == "journal";
}

std::set<std::string> EditorScreen::referencedImages() const {
  std::set<std::string> hashes;
  for (const Value& block : _state.blocks) {
    if (!isImageBlock(block)) continue;
    if (const std::string* hash = hashOf(block)) hashes.insert(*hash);
  }
  if (const Value* rows = _state.journal.find("travelEvents"); rows && rows->isList()) {
    for (const Value& row : rows->asList()) {
      const Value* images = row.get("images");
      if (!images || !images->isList()) continue;
      for (const Value& image : images->asList()) {
        if (image.isString()) hashes.insert(image.asString());
      }
    }
  }
  return hashes;
}

ValueList EditorScreen::extraAttachments() const {
  const std::set<std::string> referenced = referencedImages();
  ValueList extra;
  for (const Value& reference : _state.attachments) {
    const std::string* hash = hashOf(reference);
    if (!hash || !referenced.contains(*hash)) extra.push_back(reference);
  }
  return extra;
}

std::string EditorScreen::_blobText(const std::string& hash) const {
  if (const Value* text = _state.newBlobs.find(hash); text && text->isString()) {
    return text->asString();
  }
  if (const Value* text = _options.extraBlobs.find(hash); text && text->isString()) {
    return text->asString();
  }
  const std::string* stored = _controller.notebook().attachmentBlob(hash);
  return stored ? *stored : std::string();
}

ValueMap EditorScreen::draftBlobs() const {
  ValueMap blobs;
  for (const auto& [hash, blob] : _controller.notebook().attachmentBlobs()) {
    blobs.set(hash, blob->text);
  }
  for (const auto& [hash, text] : _options.extraBlobs) blobs.set(hash, text);
  for (const auto& [hash, text] : _state.newBlobs) blobs.set(hash, text);
  return blobs;
}

ValueMap EditorScreen::draftData() {
  _syncDocument();
  const EditorScreenState& s = _state;
  ValueMap data;
  data.set("section", s.section);
  data.set("title", s.title);
  data.set("body", body());
  ValueList tags;
  for (const std::string& tag : tagsFromText(s.tags)) tags.emplace_back(tag);
  data.set("tags", std::move(tags));
  data.set("done", s.done);
  for (const auto& [key, value] : s.journal) data.set(key, value);
  data.set("shoppingItems", s.shopping);
  ContentDetails content;
  content.shoppingStore = trimmed(s.shop);
  content.subject = trimmed(s.subject);
  content.recipeYield = trimmed(s.servings);
  std::vector<std::string> ingredients;
  for (const std::string& line : splitLines(s.ingredients)) {
    if (!blank(line)) ingredients.push_back(line);
  }
  content.recipeIngredients = std::move(ingredients);
  content.favorite = s.favorite;
  content.attachments = s.attachments;
  for (auto& [key, value] : content.toJson()) data.set(key, value);
  EntryDetails details{s.dueDate, s.language, s.flag};
  for (auto& [key, value] : details.toJson()) data.set(key, value);
  if (richBody()) data.set("bodyBlocks", normalizeDocument(s.blocks));
  return data;
}

bool EditorScreen::_controllerBusy() const {
  return _controller.busy();
}

// The journal layout's fields may change.
bool EditorScreen::_editable() const {
  return (isDiary() || _state.journalEditing) && !_state.saving && !_state.addingImages &&
         !_controllerBusy();
}

EditorScreen::Features EditorScreen::_features() const {
  Features features;
  features.pdf = _controller.featureEnabled("pdf");
  features.calendar = _controller.featureEnabled("calendar");
  features.inlineImages = _controller.featureEnabled("inlineImages");
  features.visible = _controller.visibleSections();
  return features;
}

// --- bookkeeping ------------------------------------------------------------------------------

void EditorScreen::_setDirty() {
  if (_state.dirty) return;
  _state.dirty = true;
  _refresh();
}

void EditorScreen::markDirty() {
  _state.dirty = true;
  _state.journalEditing = true;
  _build();
}

// The plain body views edit the text of the document: after an edit the text blocks become one
// text block with the typed text, and the images stay after it in their order.
void EditorScreen::_syncDocument() {
  if (!_bodyEdited) return;
  _bodyEdited = false;
  const std::string text = body();
  ValueList blocks{Value(ValueMap{{"type", "text"}, {"text", text}})};
  if (richBody()) {
    for (const Value& block : _state.blocks) {
      if (isImageBlock(block)) blocks.push_back(block);
    }
    updateDocument(std::move(blocks));
  } else {
    _state.blocks = std::move(blocks);
  }
}

void EditorScreen::updateDocument(ValueList blocks) {
  _takeDocument(std::move(blocks));
  if (_documentEditor) _documentEditor->setBlocks(_state.blocks);
}

// The attachments follow the pictures of the document: one whose picture left it goes, one whose
// picture came back (undo) returns from those the draft has known.
void EditorScreen::_takeDocument(ValueList blocks) {
  const std::set<std::string> before = referencedImages();
  _state.blocks = normalizeDocument(blocks);
  const std::set<std::string> now = referencedImages();
  std::erase_if(_state.attachments, [&](const Value& reference) {
    const std::string* hash = hashOf(reference);
    return hash && before.contains(*hash) && !now.contains(*hash);
  });
  for (const std::string& hash : now) {
    const bool carried =
        std::any_of(_state.attachments.begin(), _state.attachments.end(),
                    [&](const Value& r) { return hashOf(r) && *hashOf(r) == hash; });
    if (carried) continue;
    if (auto known = _state.knownAttachments.find(hash); known != _state.knownAttachments.end()) {
      _state.attachments.push_back(known->second);
    }
  }
  _setDirty();
}

void EditorScreen::addAttachment(Value reference, std::string base64) {
  if (_state.saving) return;
  const std::string* hash = hashOf(reference);
  if (!hash) return;
  const std::string key = *hash;
  _state.knownAttachments[key] = reference;
  const bool present = std::any_of(_state.attachments.begin(), _state.attachments.end(),
                                   [&](const Value& r) { return hashOf(r) && *hashOf(r) == key; });
  if (!present) _state.attachments.push_back(std::move(reference));
  _state.newBlobs.set(key, std::move(base64));
  _state.dirty = true;
  _refresh();
}

void EditorScreen::removeAttachment(const std::string& hash) {
  _syncDocument();
  std::erase_if(_state.attachments,
                [&](const Value& r) { return hashOf(r) && *hashOf(r) == hash; });
  ValueList blocks;
  for (const Value& block : _state.blocks) {
    if (isImageBlock(block) && hashOf(block) && *hashOf(block) == hash) continue;
    blocks.push_back(block);
  }
  _state.blocks = normalizeDocument(blocks);
  if (_documentEditor) _documentEditor->setBlocks(_state.blocks);
  _state.dirty = true;
  _refresh();
}

void EditorScreen::setDueDate(std::optional<std::string> day) {
  _state.dueDate = std::move(day);
  _state.dirty = true;
  _build();
}

void EditorScreen::chooseSection(const std::string& section) {
  if (section == _state.section) return;
  _syncDocument();
  const bool wasRich = richBody();
  if (!wasRich) {
    _state.blocks = ValueList{Value(ValueMap{{"type", "text"}, {"text", body()}})};
  }
  _state.section = section;
  // A plain body takes the document's text.
  if (wasRich && !richBody()) {
    _setBody(documentText(_state.blocks));
    _bodyEdited = false;
  }
  _state.dirty = true;
  _build();
}

std::vector<std::string> EditorScreen::_allTags() const {
  std::vector<std::string> tags;
  for (const RevisionPtr& revision : _controller.notebook().items()) {
    const Value* list = revision->data().get("tags");
    if (!list || !list->isList()) continue;
    for (const Value& tag : list->asList()) {
      if (tag.isString()) tags.push_back(tag.asString());
    }
  }
  return tags;
}

std::vector<std::string> EditorScreen::_subjects() const {
  std::vector<std::string> subjects;
  for (const RevisionPtr& revision : _controller.notebook().items()) {
    const std::string* subject = textMember(revision->data(), "subject");
    if (!subject || subject->empty()) continue;
    if (std::find(subjects.begin(), subjects.end(), *subject) == subjects.end()) {
      subjects.push_back(*subject);
    }
  }
  return subjects;
}

// --- building ---------------------------------------------------------------------------------

void EditorScreen::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Page::on_hierarchy_changed(previousToplevel);
  _keyConnection.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window || !windowContextOf(*this)) return;
  _keyConnection = window->signal_key_press_event().connect(
      [this](GdkEventKey* event) { return _onKey(event); }, false);
  const WindowLanguage& language = languageOf(*this);
  if (_built && language == _language) return;
  _language = language;
  if (_spelling) {
    _spelling->setWindowLanguage(language);
  } else {
    _spelling = std::make_unique<SpellChecking>(language);
  }
  _build();
}

void EditorScreen::on_map() {
  Page::on_map();
  // A new entry starts in its title; an entry opened to read leaves the focus to the user. After
  // the turn that maps the screen: the screen that opens it and the document editor's first
  // layout still move the focus in this one.
  if (_options.revision) return;
  const LifetimeGuard::Token alive = _lifetime.token();
  Glib::signal_idle().connect_once([this, alive] {
    if (alive && _title && get_mapped()) _title->grab_focus_without_selecting();
  });
}

void EditorScreen::_onControllerChanged() {
  if (!_built) return;
  if (_features() != _builtFeatures) {
    _build();
  } else {
    _refresh();
  }
}

Gtk::Widget& EditorScreen::_labelled(const std::string& label, Gtk::Widget& field) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_xalign(0);
  styleText(*text, TextStyle::Label);
  text->set_mnemonic_widget(field);
  box->pack_start(*text, Gtk::PACK_SHRINK);
  box->pack_start(field, Gtk::PACK_SHRINK);
  return *box;
}

// An empty place for a part that another editor fills.
Gtk::Widget& EditorScreen::_slot(const std::string& id) {
  auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  nameControl(*slot, id);
  return *slot;
}

void EditorScreen::_bindEntry(Gtk::Entry& entry, std::string EditorScreenState::*field) {
  entry.set_text(_state.*field);
  entry.signal_changed().connect([this, &entry, field] {
    if (_quiet) return;
    _state.*field = entry.get_text().raw();
    _setDirty();
  });
}

void EditorScreen::_placeBody(Gtk::Box& rows, Gtk::TextView& view, bool tall) {
  if (Gtk::Widget* parent = view.get_parent()) dynamic_cast<Gtk::Container*>(parent)->remove(view);
  // The body scrolls by itself, so that a long text lays out only what is shown.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller->set_shadow_type(Gtk::SHADOW_NONE);
  scroller->set_can_focus(false);
  scroller->get_style_context()->add_class("filled-input");
  scroller->set_min_content_height(tall ? 320 : 96);
  scroller->set_max_content_height(tall ? 640 : 320);
  scroller->set_propagate_natural_height(true);
  scroller->add(view);
  rows.pack_start(*scroller, Gtk::PACK_SHRINK);
}

// The notebook's, the host's and the draft's contents of the pictures the document holds or has
// held (undo brings those back).
ValueMap EditorScreen::_documentBlobs() const {
  std::set<std::string> hashes;
  for (const Value& block : _state.blocks) {
    if (!isImageBlock(block)) continue;
    if (const std::string* hash = hashOf(block)) hashes.insert(*hash);
  }
  for (const auto& [hash, reference] : _state.knownAttachments) hashes.insert(hash);
  ValueMap blobs;
  for (const std::string& hash : hashes) {
    std::string content = _blobText(hash);
    if (!content.empty()) blobs.set(hash, std::move(content));
  }
  return blobs;
}

void EditorScreen::_placeDocument(Gtk::Box& rows, bool enabled) {
  if (_documentEditor && !(_documentLanguage == _language)) _dropDocumentEditor();
  if (!_documentEditor) {
    PelmoraApp* app = PelmoraApp::of(*this);
    DocumentEditorOptions options;
    options.blocks = _state.blocks;
    options.blobs = _documentBlobs();
    options.enabled = enabled;
    options.inlineImages = _builtFeatures.inlineImages;
    options.imageClipboard = app ? app->imageClipboard() : nullptr;
    options.documentClipboard = app ? app->documentClipboard() : nullptr;
    options.files = app && app->platform() ? &app->platform()->files : &_files();
    options.onChanged = [this](ValueList blocks) { _takeDocument(std::move(blocks)); };
    options.onAttachment = [this](ValueMap reference, std::string base64) {
      addAttachment(Value(std::move(reference)), std::move(base64));
    };
    options.onBusy = [this](bool busy) {
      _state.documentBusy = busy;
      _refresh();
    };
    _documentEditor = std::make_unique<DocumentEditor>(_language, std::move(options));
    // As tall as the plain body: the field's natural height leaves out pictures that are still
    // being decoded, so a short text with a picture would start cut off.
    _documentEditor->setMinimumHeight(320);
    _documentLanguage = _language;
    nameControl(*_documentEditor, "document-editor");
  } else {
    _documentEditor->setBlocks(_state.blocks);
    _documentEditor->setBlobs(_documentBlobs());
    _documentEditor->setInlineImages(_builtFeatures.inlineImages);
    _documentEditor->setEnabled(enabled);
  }
  rows.pack_start(*_documentEditor, Gtk::PACK_SHRINK);
  _documentEditor->show();
}

void EditorScreen::_dropDocumentEditor() {
  if (!_documentEditor) return;
  // An operation it leaves unfinished never reports its end.
  if (_documentEditor->busy()) _state.documentBusy = false;
  if (Gtk::Widget* parent = _documentEditor->get_parent()) {
    dynamic_cast<Gtk::Container*>(parent)->remove(*_documentEditor);
  }
  _documentEditor.reset();
}

void EditorScreen::_build() {
  _built = true;
  _builtFeatures = _features();
  _builtJournalEditing = _state.journalEditing;
  const WindowLanguage& language = _language;
  setTitle(journalMode()
               ? language.sectionLabel(_state.section)
               : (_options.revision ? language.tr("Edit entry") : language.tr("New entry")));

  // The body views outlive the layout.
  if (Gtk::Widget* parent = _plainBody.get_parent()) {
    dynamic_cast<Gtk::Container*>(parent)->remove(_plainBody);
  }
  if (!richBody()) {
    _dropDocumentEditor();
  } else if (_documentEditor) {
    if (Gtk::Widget* parent = _documentEditor->get_parent()) {
      dynamic_cast<Gtk::Container*>(parent)->remove(*_documentEditor);
    }
  }
  _title = nullptr;
  _codeEditor = nullptr;
  _shoppingItems = nullptr;
  _packingFields = nullptr;
  _travelFields = nullptr;
  _import = nullptr;
  _favoriteButton = nullptr;
  _dueButton = nullptr;
  _copyButton = nullptr;
  _tagField = nullptr;
  _flagPicker = nullptr;
  _chips.clear();
  if (_form) {
    content().remove(*_form);
    delete _form;
    _form = nullptr;
  }
  auto* list = new FormList("editor-content", {});
  list->set_can_focus(false);
  Gtk::Box& rows = list->rows();
  rows.set_spacing(16);
  if (journalMode()) {
    _buildJournal(rows);
  } else {
    _buildForm(rows);
  }
  _form = list;
  content().pack_start(*list, Gtk::PACK_EXPAND_WIDGET);
  list->show_all();
  _buildActions();
  _refresh();
}

void EditorScreen::_buildForm(Gtk::Box& rows) {
  const WindowLanguage& language = _language;
  const std::string& section = _state.section;

  auto* heading = Gtk::make_managed<Gtk::Label>(language.tr("Room for your thought."));
  heading->set_xalign(0);
  styleText(*heading, TextStyle::Headline);
  rows.pack_start(*heading, Gtk::PACK_SHRINK);

  // The category.
  auto* category = Gtk::make_managed<Gtk::ComboBoxText>();
  nameControl(*category, "entry-category", language.tr("Category"));
  const std::string current = isSectionName(section) ? sectionCategory(section) : std::string();
  for (std::string_view choice : kChoosableSections) {
    const bool keep =
        choice == current || (choice != "journal" && _controller.sectionVisible(choice));
    if (keep) category->append(std::string(choice), language.sectionLabel(choice));
  }
  if (!current.empty()) category->set_active_id(current);
  category->signal_changed().connect([this, category] {
    const std::string chosen = category->get_active_id().raw();
    if (chosen.empty() || _quiet) return;
    // Rebuilding destroys the selector inside its own signal: leave that to the main loop.
    const LifetimeGuard::Token alive = _lifetime.token();
    postToMainContext([this, alive, chosen] {
      if (alive) chooseSection(chosen);
    });
  });
  rows.pack_start(_labelled(language.tr("Category"), *category), Gtk::PACK_SHRINK);

  // The title.
  const std::string titleLabel =
      section == "homework" ? language.tr("Assignment") : language.tr("Title");
  auto* title = Gtk::make_managed<Gtk::Entry>();
  nameControl(*title, "entry-title", titleLabel);
  title->get_style_context()->add_class("editor-title");
  title->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES | Gtk::INPUT_HINT_SPELLCHECK);
  title->set_activates_default(false);
  _bindEntry(*title, &EditorScreenState::title);
  if (_spelling) _spelling->attach(*title);
  _title = title;
  rows.pack_start(_labelled(titleLabel, *title), Gtk::PACK_SHRINK);

  if (section == "recipe") {
    auto* importButton =
        Gtk::make_managed<Gtk::Button>(language.tr("Import ingredients and preparation"));
    nameControl(*importButton, "recipe-content-import");
    importButton->set_image_from_icon_name("document-open-symbolic", Gtk::ICON_SIZE_BUTTON);
    importButton->set_always_show_image(true);
    importButton->set_halign(Gtk::ALIGN_START);
    importButton->signal_clicked().connect([this] { detach(_importRecipe()); });
    _import = importButton;
    rows.pack_start(*importButton, Gtk::PACK_SHRINK);
  }
  if (section == "packing") rows.pack_start(_packing(), Gtk::PACK_SHRINK);

  if (section == "homework") {
    auto* subject = Gtk::make_managed<Gtk::Entry>();
    nameControl(*subject, "homework-subject", language.tr("Subject"));
    subject->set_placeholder_text(language.tr("e.g. Mathematics"));
    _bindEntry(*subject, &EditorScreenState::subject);
    // Completion from the subjects of every entry, matched anywhere in any letter case.
    Gtk::TreeModelColumn<Glib::ustring> column;
    Gtk::TreeModelColumnRecord record;
    record.add(column);
    auto model = Gtk::ListStore::create(record);
    for (const std::string& known : _subjects()) (*model->append())[column] = known;
    auto completion = Gtk::EntryCompletion::create();
    completion->set_model(model);
    completion->set_text_column(column);
    completion->set_minimum_key_length(0);
    completion->set_match_func(
        [column](const Glib::ustring& key, const Gtk::TreeModel::const_iterator& row) {
          const Glib::ustring text = (*row)[column];
          return text.lowercase().find(key.lowercase()) != Glib::ustring::npos;
        });
    subject->set_completion(completion);
    rows.pack_start(_labelled(language.tr("Subject"), *subject), Gtk::PACK_SHRINK);
  }

  if (section == "task" || section == "homework") _dueRow(rows);

  if (section == "shopping") {
    auto* shop = Gtk::make_managed<Gtk::Entry>();
    nameControl(*shop, "shopping-store", language.tr("Store (optional)"));
    shop->set_placeholder_text(language.tr("Rewe, Lidl …"));
    _bindEntry(*shop, &EditorScreenState::shop);
    rows.pack_start(_labelled(language.tr("Store (optional)"), *shop), Gtk::PACK_SHRINK);
    rows.pack_start(_shoppingEditor(), Gtk::PACK_SHRINK);
  }

  if (section == "recipe") _recipeRows(rows);

  if (section != "snippet" && section != "shopping" && !richBody()) {
    auto* copy = Gtk::make_managed<ContentCopyButton>(
        language, _clipboard, [this] { return body(); }, !_state.saving);
    _copyButton = copy;
    rows.pack_start(*copy, Gtk::PACK_SHRINK);
  }

  // The body.
  if (section == "snippet") {
    auto* selector = Gtk::make_managed<Gtk::ComboBoxText>(true);
    const std::string languageLabel = language.tr("Language (or enter your own)");
    nameControl(*selector, "code-language", languageLabel);
    for (std::string_view name : kCodeLanguages) selector->append(std::string(name));
    selector->set_hexpand(true);
    Gtk::Entry* entry = selector->get_entry();
    nameControl(*entry, "code-language-entry", languageLabel);
    entry->set_text(_state.language);
    auto completion = Gtk::EntryCompletion::create();
    completion->set_model(selector->get_model());
    completion->set_text_column(0);
    completion->set_minimum_key_length(1);
    completion->set_match_func(
        [](const Glib::ustring& key, const Gtk::TreeModel::const_iterator& row) {
          Glib::ustring text;
          row->get_value(0, text);
          return text.lowercase().find(key.lowercase()) != Glib::ustring::npos;
        });
    entry->set_completion(completion);
    entry->signal_changed().connect([this, entry] {
      const std::string text = entry->get_text().raw();
      if (_quiet || text == _state.observedLanguage) return;
      _state.observedLanguage = text;
      _state.language = text;
      if (_codeEditor) _codeEditor->setLanguageName(text);
      _setDirty();
    });
    rows.pack_start(_labelled(languageLabel, *selector), Gtk::PACK_SHRINK);
    auto* code = Gtk::make_managed<CodeEditor>(language, _clipboard, body(), [this] {
      if (!_codeEditor) return;
      _setBody(_codeEditor->text());
      _bodyEdited = true;
      _setDirty();
    });
    code->setLanguageName(_state.language);
    _codeEditor = code;
    rows.pack_start(*code, Gtk::PACK_SHRINK);
  } else if (richBody()) {
    _placeDocument(rows, !_state.saving);
  } else if (section != "shopping") {
    const std::string label =
        section == "recipe" ? language.tr("Preparation") : language.tr("Content");
    nameControl(_plainBody, "entry-body", label);
    if (_spelling) _spelling->attach(_plainBody);
    auto* caption = Gtk::make_managed<Gtk::Label>(label);
    caption->set_xalign(0);
    styleText(*caption, TextStyle::Label);
    caption->set_mnemonic_widget(_plainBody);
    rows.pack_start(*caption, Gtk::PACK_SHRINK);
    _placeBody(rows, _plainBody, section != "homework" && section != "recipe");
  }

  if (section != "shopping") {
    const std::string tagLabel =
        section == "recipe" ? language.tr("Categories") : language.tr("Tags");
    auto* tags = Gtk::make_managed<TagField>(
        tagLabel, language.tr("Separate with commas, e.g. personal, travel"), _allTags(), [this] {
          if (_quiet || !_tagField) return;
          _state.tags = _tagField->text();
          for (Gtk::ToggleButton* chip : _chips) {
            const bool on = std::ranges::count(tagsFromText(_state.tags), chip->get_label().raw());
            if (chip->get_active() != on) {
              _quiet = true;
              chip->set_active(on);
              _quiet = false;
            }
          }
          _setDirty();
        });
    tags->setText(_state.tags);
    _tagField = tags;
    rows.pack_start(*tags, Gtk::PACK_SHRINK);
  }
  if (section == "recipe") _recipeChips(rows);
  if (section != "shopping" && section != "snippet") {
    rows.pack_start(_attachmentPanel(true), Gtk::PACK_SHRINK);
  }
  if (section == "note" || section == "task" || section == "idea" || section == "snippet") {
    auto* picker = Gtk::make_managed<FlagPicker>(language, _state.flag,
                                                 [this](const std::optional<std::string>& flag) {
                                                   _state.flag = flag;
                                                   _setDirty();
                                                 });
    _flagPicker = picker;
    rows.pack_start(*picker, Gtk::PACK_SHRINK);
  }
  auto* note = Gtk::make_managed<Gtk::Label>(language.tr("Use Save to keep your changes."));
  note->set_xalign(0);
  note->set_line_wrap(true);
  styleText(*note, TextStyle::Caption);
  note->get_style_context()->add_class("dim-label");
  rows.pack_start(*note, Gtk::PACK_SHRINK);
}  // namespace pelmora

void EditorScreen::_dueRow(Gtk::Box& rows) {
  const WindowLanguage& language = _language;
  // The buttons wrap onto further lines in a narrow window.
  auto* row = Gtk::make_managed<Gtk::FlowBox>();
  row->set_selection_mode(Gtk::SELECTION_NONE);
  row->set_column_spacing(8);
  row->set_row_spacing(8);
  row->set_homogeneous(false);
  row->set_max_children_per_line(3);
  auto place = [row](Gtk::Widget& widget) {
    auto* child = Gtk::make_managed<Gtk::FlowBoxChild>();
    child->set_can_focus(false);
    child->set_halign(Gtk::ALIGN_START);
    child->add(widget);
    row->add(*child);
  };
  std::optional<std::chrono::year_month_day> day;
  if (_state.dueDate) day = parseCalendarDate(Value(*_state.dueDate));
  const std::string label = day ? language.tr("Due on") + " " + compactDate(language.code(), *day)
                                : language.tr("Choose due date");
  auto* choose = Gtk::make_managed<Gtk::Button>(label);
  nameControl(*choose, "due-date", label);
  choose->set_image_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
  choose->set_always_show_image(true);
  choose->signal_clicked().connect([this] { detach(_chooseDate()); });
  _dueButton = choose;
  place(*choose);
  if (_state.dueDate) {
    auto* remove = Gtk::make_managed<Gtk::Button>(language.tr("Remove date"));
    nameControl(*remove, "remove-due-date");
    remove->get_style_context()->add_class("flat");
    remove->signal_clicked().connect([this] {
      const LifetimeGuard::Token alive = _lifetime.token();
      postToMainContext([this, alive] {
        if (alive) setDueDate(std::nullopt);
      });
    });
    place(*remove);
    if (_builtFeatures.calendar) place(_calendarExport());
  }
  rows.pack_start(*row, Gtk::PACK_SHRINK);
  if (_state.dueDate) {
    PelmoraApp* app = PelmoraApp::of(*this);
    Clock& clock = _options.clock ? *_options.clock : app ? app->clock() : Clock::system();
    auto* badge = Gtk::make_managed<DueBadge>(language, clock);
    badge->set(*_state.dueDate, _state.done);
    badge->set_halign(Gtk::ALIGN_START);
    rows.pack_start(*badge, Gtk::PACK_SHRINK);
  }
  auto* done = Gtk::make_managed<Gtk::CheckButton>(language.tr("Completed"));
  nameControl(*done, "entry-done");
  done->set_active(_state.done);
  done->signal_toggled().connect([this, done] {
    _state.done = done->get_active();
    _state.dirty = true;
    if (!_state.dueDate) return _refresh();
    const LifetimeGuard::Token alive = _lifetime.token();
    postToMainContext([this, alive] {
      if (alive) _build();  // the badge shows the completed state
    });
  });
  rows.pack_start(*done, Gtk::PACK_SHRINK);
}

void EditorScreen::_recipeRows(Gtk::Box& rows) {
  const WindowLanguage& language = _language;
  if (_state.importedText) {
    auto* review = Gtk::make_managed<Gtk::Label>(
        language.tr("Review ingredients and preparation before saving."));
    review->set_xalign(0);
    review->set_line_wrap(true);
    styleText(*review, TextStyle::Strong);
    rows.pack_start(*review, Gtk::PACK_SHRINK);
    auto* expander = Gtk::make_managed<Gtk::Expander>(language.tr("Recognized text"));
    nameControl(*expander, "recognized-text");
    auto* source = Gtk::make_managed<Gtk::Label>(*_state.importedText);
    source->set_selectable(true);
    source->set_line_wrap(true);
    source->set_xalign(0);
    nameControl(*source, "recognized-text-content", language.tr("Recognized text"));
    expander->add(*source);
    rows.pack_start(*expander, Gtk::PACK_SHRINK);
  }
  auto* favorite = Gtk::make_managed<Gtk::ToggleButton>(language.tr("Favorite"));
  nameControl(*favorite, "recipe-favorite", language.tr("Favorite"));
  favorite->set_active(_state.favorite);
  favorite->set_image_from_icon_name(_state.favorite ? "starred-symbolic" : "non-starred-symbolic",
                                     Gtk::ICON_SIZE_BUTTON);
  favorite->set_always_show_image(true);
  favorite->set_halign(Gtk::ALIGN_START);
  favorite->signal_toggled().connect([this, favorite] {
    _state.favorite = favorite->get_active();
    favorite->set_image_from_icon_name(
        _state.favorite ? "starred-symbolic" : "non-starred-symbolic", Gtk::ICON_SIZE_BUTTON);
    _setDirty();
  });
  _favoriteButton = favorite;
  rows.pack_start(*favorite, Gtk::PACK_SHRINK);

  auto* servings = Gtk::make_managed<Gtk::Entry>();
  nameControl(*servings, "recipe-servings", language.tr("Servings (optional)"));
  _bindEntry(*servings, &EditorScreenState::servings);
  rows.pack_start(_labelled(language.tr("Servings (optional)"), *servings), Gtk::PACK_SHRINK);

  auto* ingredients = Gtk::make_managed<Gtk::TextView>();
  nameControl(*ingredients, "recipe-ingredients", language.tr("Ingredients"));
  ingredients->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  ingredients->set_accepts_tab(false);
  ingredients->set_left_margin(12);
  ingredients->set_right_margin(12);
  ingredients->set_top_margin(10);
  ingredients->set_bottom_margin(10);
  ingredients->get_style_context()->add_class("editor-text");
  ingredients->get_buffer()->set_text(_state.ingredients);
  ingredients->get_buffer()->signal_changed().connect([this, ingredients] {
    if (_quiet) return;
    _state.ingredients = ingredients->get_buffer()->get_text(true).raw();
    _setDirty();
  });
  if (_spelling) _spelling->attach(*ingredients);
  auto* frame = Gtk::make_managed<Gtk::ScrolledWindow>();
  frame->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_NEVER);
  frame->set_can_focus(false);
  frame->get_style_context()->add_class("filled-input");
  frame->set_min_content_height(3 * 24);
  frame->add(*ingredients);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* label = Gtk::make_managed<Gtk::Label>(language.tr("Ingredients"));
  label->set_xalign(0);
  styleText(*label, TextStyle::Label);
  label->set_mnemonic_widget(*ingredients);
  auto* hint =
      Gtk::make_managed<Gtk::Label>(language.tr("One ingredient per line, including quantity"));
  hint->set_xalign(0);
  styleText(*hint, TextStyle::Caption);
  hint->get_style_context()->add_class("dim-label");
  box->pack_start(*label, Gtk::PACK_SHRINK);
  box->pack_start(*frame, Gtk::PACK_SHRINK);
  box->pack_start(*hint, Gtk::PACK_SHRINK);
  rows.pack_start(*box, Gtk::PACK_SHRINK);
}

void EditorScreen::_recipeChips(Gtk::Box& rows) {
  auto* flow = Gtk::make_managed<Gtk::FlowBox>();
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_column_spacing(8);
  flow->set_row_spacing(8);
  flow->set_max_children_per_line(10);
  const std::vector<std::string> chosen = tagsFromText(_state.tags);
  int index = 0;
  for (const std::string& name : recipeCategories(_language)) {
    auto* chip = Gtk::make_managed<Gtk::ToggleButton>(name);
    nameControl(*chip, "recipe-category-" + std::to_string(index++), name);
    chip->get_style_context()->add_class("chip");
    chip->set_active(std::ranges::count(chosen, name) > 0);
    chip->signal_toggled().connect([this, chip, name] {
      if (_quiet) return;
      std::vector<std::string> tags = tagsFromText(_state.tags);
      std::erase(tags, name);
      if (chip->get_active()) tags.push_back(name);
      _state.tags = joinTags(tags);
      if (_tagField) {
        _quiet = true;
        _tagField->setText(_state.tags);
        _quiet = false;
      }
      _setDirty();
    });
    auto* child = Gtk::make_managed<Gtk::FlowBoxChild>();
    child->set_can_focus(false);
    child->add(*chip);
    flow->add(*child);
    _chips.push_back(chip);
  }
  rows.pack_start(*flow, Gtk::PACK_SHRINK);
}

void EditorScreen::_buildJournal(Gtk::Box& rows) {
  const WindowLanguage& language = _language;
  const bool editable = _editable();
  if (_state.journalEditing) {
    auto* title = Gtk::make_managed<Gtk::Entry>();
    nameControl(*title, "entry-title", language.tr("Title"));
    title->get_style_context()->add_class("editor-title");
    title->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES | Gtk::INPUT_HINT_SPELLCHECK);
    _bindEntry(*title, &EditorScreenState::title);
    if (_spelling) _spelling->attach(*title);
    _title = title;
    rows.pack_start(_labelled(language.tr("Title"), *title), Gtk::PACK_SHRINK);
  } else {
    auto* heading = Gtk::make_managed<Gtk::Label>();
    setContentText(*heading,
                   _state.title.empty() ? language.sectionLabel(_state.section) : _state.title);
    heading->set_line_wrap(true);
    styleText(*heading, TextStyle::Headline);
    nameControl(*heading, "journal-heading");
    rows.pack_start(*heading, Gtk::PACK_SHRINK);
  }
  rows.pack_start(_trip(editable), Gtk::PACK_SHRINK);
  if (_state.addingImages) {
    auto* progress = Gtk::make_managed<Gtk::ProgressBar>();
    progress->pulse();
    rows.pack_start(*progress, Gtk::PACK_SHRINK);
  }

  bool hasContent = !blank(body());
  for (const Value& block : _state.blocks) hasContent = hasContent || isImageBlock(block);
  const ValueList extra = extraAttachments();
  if (hasContent || _state.journalEditing || !extra.empty()) {
    auto* more = Gtk::make_managed<Gtk::Expander>(language.tr("More details"));
    nameControl(*more, "journal-extra");
    more->set_expanded(hasContent || _state.journalEditing);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_margin_top(8);
    if (isDiary() && !_state.journalEditing) {
      auto* edit = Gtk::make_managed<Gtk::Button>(language.tr("Edit"));
      nameControl(*edit, "edit-diary-details");
      edit->set_sensitive(editable);
      edit->set_halign(Gtk::ALIGN_START);
      edit->signal_clicked().connect([this] {
        const LifetimeGuard::Token alive = _lifetime.token();
        postToMainContext([this, alive] {
          if (!alive) return;
          _state.journalEditing = true;
          _build();
        });
      });
      box->pack_start(*edit, Gtk::PACK_SHRINK);
    }
    if (_state.journalEditing) {
      _placeDocument(*box, editable);
      auto* tags = Gtk::make_managed<TagField>(
          language.tr("Tags"), language.tr("Separate with commas, e.g. personal, travel"),
          _allTags(), [this] {
            if (_quiet || !_tagField) return;
            _state.tags = _tagField->text();
            _setDirty();
          });
      tags->setText(_state.tags);
      _tagField = tags;
      box->pack_start(*tags, Gtk::PACK_SHRINK);
    } else {
      for (const Value& block : _state.blocks) {
        if (isImageBlock(block)) {
          const std::string* hash = hashOf(block);
          const std::string content = hash ? _blobText(*hash) : std::string();
          if (!content.empty()) {
            auto* photo = Gtk::make_managed<JournalPhoto>(language, content, 240, 12);
            box->pack_start(*photo, Gtk::PACK_SHRINK);
          }
          continue;
        }
        const Value* text = block.get("text");
        if (!text || !text->ifString() || text->ifString()->empty()) continue;
        if (text->ifString()->size() > kLongReadOnlyBytes) {
          box->pack_start(_longReadOnlyText(*text->ifString()), Gtk::PACK_SHRINK);
          continue;
        }
        auto* label = Gtk::make_managed<Gtk::Label>();
        setContentText(*label, *text->ifString());
        label->set_selectable(true);
        label->set_line_wrap(true);
        PangoAttrList* spacing = pango_attr_list_new();
        pango_attr_list_insert(spacing, pango_attr_line_height_new(1.6));
        gtk_label_set_attributes(label->gobj(), spacing);
        pango_attr_list_unref(spacing);
        nameControl(*label, "journal-text", language.tr("Content"));
        box->pack_start(*label, Gtk::PACK_SHRINK);
      }
      if (!blank(_state.tags)) {
        auto* tags = Gtk::make_managed<Gtk::Label>(_state.tags);
        tags->set_xalign(0);
        tags->set_line_wrap(true);
        styleText(*tags, TextStyle::Small);
        box->pack_start(*tags, Gtk::PACK_SHRINK);
      }
    }
    box->pack_start(_attachmentPanel(editable), Gtk::PACK_SHRINK);
    more->add(*box);
    rows.pack_start(*more, Gtk::PACK_SHRINK);
  }

  if (_state.section != "travel") {
    auto* security = Gtk::make_managed<Gtk::Expander>(language.tr("Security"));
    nameControl(*security, "journal-security");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_margin_top(8);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* label = Gtk::make_managed<Gtk::Label>(language.tr("Encrypt with a password"));
    label->set_xalign(0);
    auto* protection = Gtk::make_managed<Gtk::Switch>();
    nameControl(*protection, "diary-password-protection", language.tr("Encrypt with a password"));
    protection->set_active(static_cast<bool>(_options.onDiarySave));
    protection->set_sensitive(editable);
    protection->property_active().signal_changed().connect([this, protection] {
      if (_quiet || !_editable()) return;
      if (_options.onChangeProtection) _options.onChangeProtection(protection->get_active());
    });
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*protection, Gtk::PACK_SHRINK);
    box->pack_start(*row, Gtk::PACK_SHRINK);
    if (_options.onLock) {
      auto* lock = Gtk::make_managed<Gtk::Button>(language.tr("Lock diary"));
      nameControl(*lock, "lock-diary-details");
      lock->set_sensitive(!_state.saving);
      lock->set_halign(Gtk::ALIGN_START);
      lock->signal_clicked().connect([this] {
        if (_options.onLock) _options.onLock();
      });
      box->pack_start(*lock, Gtk::PACK_SHRINK);
    }
    security->add(*box);
    rows.pack_start(*security, Gtk::PACK_SHRINK);
  }
}

void EditorScreen::_buildActions() {
  const WindowLanguage& language = _language;
  const std::string attach = language.tr("Attach image or file");
  _attach.set_tooltip_text(attach);
  nameControl(_attach, "attach-file", attach);
  nameControl(_unlock, "unlock-journal-editing");
  _unlock.set_label(language.tr("Unlock editing"));
  nameControl(_delete, "delete-entry");
  _delete.set_label(language.tr("Delete"));
  nameControl(_lock, "lock-diary");
  _lock.set_label(language.tr("Lock diary"));
  _placePdfExport();
  _saveIconOnly = !_saveIconOnly;  // forces the Save button to be set up again
  _updateSaveButton();
}

void EditorScreen::_updateSaveButton() {
  const Gtk::Widget* top = get_toplevel();
  const int width = top && top->get_is_toplevel() ? top->get_allocated_width() : 1280;
  double resolution = get_screen() ? get_screen()->get_resolution() : 96.0;
  if (resolution <= 0) resolution = 96.0;
  const bool iconOnly = width > 1 && width < narrowWidth && 14.0 * resolution / 96.0 > 20.0;
  if (iconOnly == _saveIconOnly) return;
  _saveIconOnly = iconOnly;
  const std::string label = _language.tr("Save");
  if (iconOnly) {
    _save.set_label("");
    _save.set_image_from_icon_name("document-save-symbolic", Gtk::ICON_SIZE_BUTTON);
    _save.set_always_show_image(true);
    _save.set_tooltip_text(label);
  } else {
    _save.set_image_from_icon_name("", Gtk::ICON_SIZE_BUTTON);
    _save.set_always_show_image(false);
    _save.set_label(label);
    _save.set_has_tooltip(false);
  }
  nameControl(_save, "save-entry", label);
}

void EditorScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Page::on_size_allocate(allocation);
  if (!_built) return;
  // Changing the button inside the allocation would ask for another one at once.
  const LifetimeGuard::Token alive = _lifetime.token();
  Glib::signal_idle().connect_once([this, alive] {
    if (alive) _updateSaveButton();
  });
}

void EditorScreen::_refresh() {
  if (!_built) return;
  if (journalMode() && _builtJournalEditing != _state.journalEditing) return _build();
  const EditorScreenState& s = _state;
  const bool busy = _controllerBusy();
  const bool journalLocked = journalMode() && !isDiary() && !s.journalEditing;

  const bool attach = s.section != "snippet" && s.section != "shopping";
  _attach.set_visible(attach);
  _attach.set_sensitive(!s.saving && !busy && !s.documentBusy && !journalLocked);
  const std::size_t extra = attach ? extraAttachments().size() : 0;
  _attachBadge.set_text(extra > 0 ? std::to_string(extra) : std::string());
  _attachBadge.set_visible(extra > 0);

  _unlock.set_visible(journalMode() && !isDiary() && !s.journalEditing);
  _unlock.set_sensitive(!s.saving);
  _delete.set_visible(s.savedRevision && !isDiary() && (!journalMode() || s.journalEditing));
  _delete.set_sensitive(!s.saving && !busy && !s.documentBusy);
  _lock.set_visible(isDiary() && static_cast<bool>(_options.onLock));
  _lock.set_sensitive(!s.saving);
  _save.set_visible(!journalMode() || s.journalEditing || (isDiary() && s.dirty));
  _save.set_sensitive(!s.saving && !busy && !s.documentBusy);

  if (_import) _import->set_sensitive(!s.importing && !s.saving && !busy);
  if (_favoriteButton) _favoriteButton->set_sensitive(!s.saving && !s.importing);
  if (auto* copy = dynamic_cast<ContentCopyButton*>(_copyButton)) copy->setEnabled(!s.saving);
  if (_title && journalMode()) _title->set_sensitive(_editable());
  if (_documentEditor && _documentEditor->get_parent()) {
    _documentEditor->setEnabled(journalMode() ? _editable() : !s.saving);
  }
}

// --- keyboard ---------------------------------------------------------------------------------

bool EditorScreen::_onKey(GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool command = (modifiers & (GDK_CONTROL_MASK | GDK_META_MASK | GDK_SUPER_MASK)) != 0 &&
                       (modifiers & (GDK_SHIFT_MASK | GDK_MOD1_MASK)) == 0;
  if (!command || (event->keyval != GDK_KEY_s && event->keyval != GDK_KEY_S)) return false;
  if (!get_mapped()) return false;
  if (!_state.saving) detach(_saveAndClose());
  return true;
}

// --- saving and leaving -----------------------------------------------------------------------

Task<void> EditorScreen::_saveAndClose() {
  co_await save(true);
}

Task<void> EditorScreen::_saveAndStay() {
  co_await save(false);
}

Task<bool> EditorScreen::save(bool close) {
  if (journalMode() && !isDiary() && !_state.journalEditing) co_return false;
  if (_state.saving || _state.addingImages || _state.documentBusy || _state.importing ||
      _controllerBusy()) {
    co_return false;
  }
  const LifetimeGuard::Token alive = _lifetime.token();
  // Input typed but not yet added to the list counts as part of the draft.
  if (_state.section == "packing" && _packingFields) _packingFields->addPending();
  if (_state.section == "shopping" && _shoppingItems) {
    const bool added = co_await _shoppingItems->addPending();
    if (!alive || !added) co_return false;
  }
  if (!alive) co_return false;
  _syncDocument();
  EditorScreenState& s = _state;
  const std::string text = body();
  bool tripContent = false;
  if (const Value* rows = s.journal.find("travelEvents"); rows && rows->isList()) {
    for (const Value& row : rows->asList()) {
      const std::string* rowText = textMember(row, "text");
      const std::string* rowBody = textMember(row, "body");
      const Value* images = row.get("images");
      tripContent = tripContent || (rowText && !blank(*rowText)) || (rowBody && !blank(*rowBody)) ||
                    (images && images->isList() && !images->asList().empty());
    }
  }
  const bool listSection = s.section == "shopping" || s.section == "packing";
  const bool empty = blank(s.title) && blank(text) && (!listSection || s.shopping.empty()) &&
                     !tripContent && s.attachments.empty() &&
                     (s.section != "recipe" || blank(s.ingredients));
  if (empty) {
    showMessage(*this, _language.tr("Enter a title or some content."));
    co_return false;
  }
  s.saving = true;
  _refresh();
  bool saved = false;
  if (!_options.onDiarySave) {
    SaveItemRequest request;
    if (s.savedRevision) {
      request.key = s.savedRevision->key();
      request.baseRevision = s.savedRevision->id();
    }
    request.section = s.section;
    if (s.section == "shopping" && blank(s.title)) {
      request.title = _language.tr("Shopping list");
    } else if (s.section == "recipe" && blank(s.title)) {
      request.title = _language.tr("Recipe");
    } else {
      request.title = s.title;
    }
    request.body = text;
    request.tags = tagsFromText(s.tags);
    request.done = s.done;
    ValueMap journal = s.journal;
    journal.set("bodyBlocks", richBody() ? Value(normalizeDocument(s.blocks)) : Value());
    request.journal = std::move(journal);
    if (listSection || (_initialData && _initialData->contains("shoppingItems"))) {
      request.shoppingItems = s.shopping;
    }
    ContentDetails content;
    content.shoppingStore = trimmed(s.shop);
    content.subject = trimmed(s.subject);
    content.recipeYield = trimmed(s.servings);
    std::vector<std::string> ingredients;
    for (const std::string& line : splitLines(s.ingredients)) {
      if (!blank(line)) ingredients.push_back(trimmed(line));
    }
    content.recipeIngredients = std::move(ingredients);
    content.favorite = s.favorite;
    content.attachments = s.attachments;
    request.content = std::move(content);
    const std::string language = trimmed(s.language);
    request.details = EntryDetails{
        s.dueDate, language.empty() ? std::nullopt : std::optional<std::string>(language), s.flag};
    ValueMap blobs;
    for (const Value& reference : s.attachments) {
      const std::string* hash = hashOf(reference);
      if (!hash || (!s.newBlobs.contains(*hash) && !_options.extraBlobs.contains(*hash))) continue;
      blobs.set(*hash, _blobText(*hash));
    }
    if (!blobs.empty()) request.attachmentBlobs = std::move(blobs);
    saved = co_await _controller.saveItem(std::move(request));
  } else {
    ValueMap data = draftData();
    ValueMap blobs;
    for (const Value& reference : s.attachments) {
      const std::string* hash = hashOf(reference);
      if (!hash) continue;
      std::string content = _blobText(*hash);
      if (!content.empty()) blobs.set(*hash, std::move(content));
    }
    std::function<Task<bool>(ValueMap, ValueMap)> onSave = _options.onDiarySave;
    saved = co_await onSave(std::move(data), std::move(blobs));
  }
  if (!alive) co_return saved;
  _state.saving = false;
  if (!saved) {
    showMessage(*this, _language.tr("Not saved. Your draft stays open."));
    _refresh();
    co_return false;
  }
  _state.dirty = false;
  _state.journalEditing = false;
  if (!isDiary()) _state.leaveAllowed = true;
  if (isDiary()) {
    RevisionPtr current = _state.savedRevision
                              ? _controller.notebook().current(_state.savedRevision->key())
                              : nullptr;
    _state.savedRevision = current ? current : _controller.diaryRevision();
    ++_state.saveCount;
  }
  if (close && !isDiary()) _closeAfterFrame();
  _refresh();
  co_return true;
}

void EditorScreen::_closeAfterFrame() {
  const LifetimeGuard::Token alive = _lifetime.token();
  postToMainContext([this, alive] {
    if (alive) leave();
  });
}

Task<void> EditorScreen::_confirmLeave() {
  const LifetimeGuard::Token alive = _lifetime.token();
  const bool discard = co_await _leave();
  if (!alive || !discard) co_return;
  _state.leaveAllowed = true;
  _closeAfterFrame();
}

Task<bool> EditorScreen::_leave() {
  Choice choice{"discard-draft",
                _language.tr("Discard draft?"),
                _language.tr("Your changes have not been saved."),
                {{"cancel", _language.tr("Keep editing")}, {"confirm", _language.tr("Discard")}},
                true};
  const int answer = co_await choose(*this, std::move(choice));
  co_return answer == 1;
}

Task<bool> EditorScreen::prepareToLeave() {
  if (_state.saving) co_return false;
  const LifetimeGuard::Token alive = _lifetime.token();
  if (_state.dirty && !_state.leaveAllowed) {
    Choice choice{"switch-entry",
                  _language.tr("Switch entry?"),
                  _language.tr("Your current draft has not been saved."),
                  {{"cancel", _language.tr("Keep editing")},
                   {"discard", _language.tr("Discard")},
                   {"save", _language.tr("Save")}},
                  false};
    const int answer = co_await choose(*this, std::move(choice));
    if (!alive || answer <= 0) co_return false;
    if (answer == 2) {
      const bool saved = co_await save(false);
      if (!alive || !saved) co_return false;
    }
  }
  _state.leaveAllowed = true;
  auto frame = std::make_shared<Completion>();
  postToMainContext([frame] { frame->signal(); });
  co_await frame->wait();
  co_return static_cast<bool>(alive);
}

Task<void> EditorScreen::deleteEntry() {
  if (!_state.savedRevision || _state.saving) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  Question question{"delete-entry", _language.tr("Delete entry?"),
                    _language.tr("The deletion will also be sent to your connected folder."),
                    _language.tr("Delete"), true};
  const bool confirmed = co_await confirm(*this, std::move(question));
  if (!alive || !confirmed || !_state.savedRevision) co_return;
  std::string key = _state.savedRevision->key();
  std::string revision = _state.savedRevision->id();
  const bool deleted = co_await _controller.deleteItem(std::move(key), std::move(revision));
  if (!alive || !deleted) co_return;
  _state.leaveAllowed = true;
  _closeAfterFrame();
}

// --- the parts the editor shows ---------------------------------------------------------------

GtkFileDialogs& EditorScreen::_files() {
  if (!_fileDialogs) {
    _fileDialogs = std::make_unique<GtkFileDialogs>([this]() -> GtkWindow* {
      auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
      return window ? window->gobj() : nullptr;
    });
  }
  return *_fileDialogs;
}

// The contents of the entry's own attachments, which is all an export of it shows.
ValueMap EditorScreen::_entryBlobs() const {
  ValueMap blobs;
  for (const Value& reference : _state.attachments) {
    const std::string* hash = hashOf(reference);
    if (!hash) continue;
    std::string content = _blobText(*hash);
    if (!content.empty()) blobs.set(*hash, std::move(content));
  }
  return blobs;
}

Gtk::Widget& EditorScreen::_attachmentPanel(bool editable) {
  auto blobs = std::make_shared<const ValueMap>(_entryBlobs());
  AttachmentPanel::Remove remove;
  if (editable) {
    const LifetimeGuard::Token alive = _lifetime.token();
    remove = [this, alive](const std::string& hash) {
      // The panel is rebuilt, so the row that asked goes only after its signal.
      postToMainContext([this, alive, hash] {
        if (!alive) return;
        removeAttachment(hash);
        _build();
      });
    };
  }
  auto* panel = Gtk::make_managed<AttachmentPanel>(
      _language, fileSaver(_files(), _language.tr("Save as…"), {}), extraAttachments(),
      blobsIn(std::move(blobs)), std::move(remove));
  nameControl(*panel, "attachment-panel");
  panel->set_visible(!extraAttachments().empty());
  panel->set_no_show_all(extraAttachments().empty());
  return *panel;
}

Gtk::Widget& EditorScreen::_calendarExport() {
  PelmoraApp* app = PelmoraApp::of(*this);
  Clock& clock = _options.clock ? *_options.clock : app ? app->clock() : Clock::system();
  const std::string* savedId =
      _state.savedRevision ? textMember(_state.savedRevision->data(), "id") : nullptr;
  std::string identity = savedId ? *savedId : _state.calendarId;
  auto* button = Gtk::make_managed<CalendarExportButton>(
      _language,
      fileSaver(_files(), _language.tr("Export to calendar"),
                {FileTypeFilter{_language.tr("Calendar export"), {"ics"}}}),
      [this] { return draftData(); }, std::move(identity), clock);
  return *button;
}

void EditorScreen::_placePdfExport() {
  for (Gtk::Widget* child : _pdfSlot.get_children()) _pdfSlot.remove(*child);
  if (!_builtFeatures.pdf) return;
  PelmoraApp* app = PelmoraApp::of(*this);
  std::filesystem::path assets = app ? app->assetsDir() : std::filesystem::path();
  auto* button = Gtk::make_managed<PdfExportButton>(
      _language, PdfExport(std::move(assets)),
      fileSaver(_files(), _language.tr("PDF export"), {FileTypeFilter{"PDF", {"pdf"}}}),
      [this] { return draftData(); }, [this] { return _entryBlobs(); }, _state.section == "diary");
  button->get_style_context()->add_class("flat");
  _pdfSlot.pack_start(*button, Gtk::PACK_SHRINK);
  button->show();
}

Task<void> EditorScreen::_pickAttachment() {
  if (_state.documentBusy || _state.saving || _controllerBusy()) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  _state.documentBusy = true;
  _refresh();
  FileChooser choose = attachmentChooser(_files(), _language);
  AddAttachment add = [this, alive](ValueMap reference, std::string base64) {
    if (alive) addAttachment(Value(std::move(reference)), std::move(base64));
  };
  try {
    co_await pickAttachment(*this, alive, std::move(choose), std::move(add));
  } catch (...) {
    if (alive) {
      _state.documentBusy = false;
      _refresh();
    }
    throw;
  }
  if (!alive) co_return;
  _state.documentBusy = false;
  _build();
}

// --- the list and trip parts -------------------------------------------------------------------

const std::string* EditorScreen::_blobPointer(std::string_view hash) const {
  if (const Value* text = _state.newBlobs.find(hash); text && text->isString()) {
    return &text->asString();
  }
  if (const Value* text = _options.extraBlobs.find(hash); text && text->isString()) {
    return &text->asString();
  }
  return _controller.notebook().attachmentBlob(std::string(hash));
}

Gtk::Widget& EditorScreen::_shoppingEditor() {
  PelmoraApp* app = PelmoraApp::of(*this);
  Clock& clock = _options.clock ? *_options.clock : app ? app->clock() : Clock::system();
  auto* editor = Gtk::make_managed<ShoppingItemsEditor>(
      _language, clock, _state.shopping, std::vector<std::string>{}, !_state.saving,
      [this](ValueList items) { return _takeShopping(std::move(items)); },
      [this](bool hasDraft) {
        if (hasDraft) _setDirty();
      });
  editor->setSuggestionSource([this] { return _controller.notebook().shoppingSuggestions(); });
  _shoppingItems = editor;
  return *editor;
}

// Not a lambda: a coroutine keeps no captures alive.
Task<bool> EditorScreen::_takeShopping(ValueList items) {
  _state.shopping = std::move(items);
  _state.dirty = true;
  _refresh();
  co_return true;
}

Gtk::Widget& EditorScreen::_packing() {
  std::optional<std::string> key;
  if (_state.savedRevision) key = _state.savedRevision->key();
  auto* fields = Gtk::make_managed<PackingFields>(
      _language, _controller, _state.journal, _state.shopping, std::move(key), !_state.saving,
      [this](ValueMap details) {
        _state.journal = std::move(details);
        _setDirty();
      },
      [this](ValueList rows) {
        _state.shopping = std::move(rows);
        _setDirty();
      });
  _packingFields = fields;
  return *fields;
}

Gtk::Widget& EditorScreen::_trip(bool editable) {
  PelmoraApp* app = PelmoraApp::of(*this);
  Clock& clock = _options.clock ? *_options.clock : app ? app->clock() : Clock::system();
  std::function<void(std::string)> addPhotos;
  if (_builtFeatures.inlineImages) {
    addPhotos = [this](std::string rowId) { detach(_addEventImages(std::move(rowId))); };
  }
  std::function<void()> onSave;
  if (isDiary()) {
    onSave = [this] { detach(_saveAndStay()); };
  }
  auto* fields = Gtk::make_managed<TravelFields>(
      _language, clock, _state.journal, editable, _state.section != "travel",
      [this](std::string_view hash) { return _blobPointer(hash); }, std::move(addPhotos),
      std::move(onSave), _state.saveCount,
      [this](ValueMap journal) { _takeTrip(std::move(journal)); }, nullptr);
  _travelFields = fields;
  return *fields;
}

// The hashes of every photo listed by a trip row of `journal`.
static std::set<std::string> tripPhotos(const ValueMap& journal) {
  std::set<std::string> hashes;
  if (const Value* rows = journal.find("travelEvents"); rows && rows->isList()) {
    for (const Value& row : rows->asList()) {
      const Value* images = row.get("images");
      if (!images || !images->isList()) continue;
      for (const Value& image : images->asList()) {
        if (image.isString()) hashes.insert(image.asString());
      }
    }
  }
  return hashes;
}

void EditorScreen::_takeTrip(ValueMap journal) {
  const std::set<std::string> before = tripPhotos(_state.journal);
  const std::set<std::string> after = tripPhotos(journal);
  std::set<std::string> inline_;
  for (const Value& block : _state.blocks) {
    if (isImageBlock(block) && hashOf(block)) inline_.insert(*hashOf(block));
  }
  std::erase_if(_state.attachments, [&](const Value& reference) {
    const std::string* hash = hashOf(reference);
    return hash && before.contains(*hash) && !after.contains(*hash) && !inline_.contains(*hash);
  });
  _state.journal = std::move(journal);
  _state.dirty = true;
  _refresh();
}

Task<void> EditorScreen::_addEventImages(std::string rowId) {
  if (_state.addingImages || _state.saving || (!isDiary() && !_state.journalEditing)) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  _state.addingImages = true;
  _refresh();
  std::vector<JournalImage> images;
  bool failed = false;
  try {
    FileChooser choose = journalImageChooser(_files(), _language);
    images = co_await pickJournalImages(std::move(choose));
  } catch (const Failure&) {
    failed = true;
  }
  if (!alive) co_return;
  _state.addingImages = false;
  if (failed) {
    showMessage(*this, _language.tr("Could not add attachment. Maximum 8 MB per file."));
    _refresh();
    co_return;
  }
  if (images.empty() || _state.saving || (!isDiary() && !_state.journalEditing)) {
    _refresh();
    co_return;
  }
  const Value* rows = _state.journal.find("travelEvents");
  if (!rows || !rows->isList()) co_return _refresh();
  ValueList updated = rows->asList();
  auto row = std::find_if(updated.begin(), updated.end(), [&](const Value& r) {
    const std::string* id = textMember(r, "id");
    return id && *id == rowId;
  });
  if (row == updated.end() || !row->isMap()) co_return _refresh();
  ValueList hashes;
  if (const Value* listed = row->get("images"); listed && listed->isList())
    hashes = listed->asList();
  for (JournalImage& image : images) {
    ValueMap reference = image.reference();
    const bool present =
        std::any_of(_state.attachments.begin(), _state.attachments.end(),
                    [&](const Value& r) { return hashOf(r) && *hashOf(r) == image.hash; });
    _state.knownAttachments[image.hash] = Value(reference);
    if (!present) _state.attachments.emplace_back(std::move(reference));
    _state.newBlobs.set(image.hash, std::move(image.base64));
    if (std::find(hashes.begin(), hashes.end(), Value(image.hash)) == hashes.end()) {
      hashes.emplace_back(image.hash);
    }
  }
  row->asMap().set("images", std::move(hashes));
  ValueMap journal = _state.journal;
  journal.set("travelEvents", std::move(updated));
  _state.journal = std::move(journal);
  _state.dirty = true;
  _build();
}

// --- due date and recipe import --------------------------------------------------------------

Task<void> EditorScreen::_chooseDate() {
  const LifetimeGuard::Token alive = _lifetime.token();
  std::optional<std::chrono::year_month_day> initial;
  if (_state.dueDate) initial = parseCalendarDate(Value(*_state.dueDate));
  if (!initial) {
    PelmoraApp* app = PelmoraApp::of(*this);
    Clock& clock = _options.clock ? *_options.clock : app ? app->clock() : Clock::system();
    initial = calendarDay(clock.nowUtc());
  }
  const std::optional<std::chrono::year_month_day> picked = co_await pickDueDate(*this, *initial);
  if (!alive || !picked) co_return;
  setDueDate(calendarDate(*picked));
}

Task<void> EditorScreen::_importRecipe() {
  if (_state.section != "recipe" || _state.importing || _state.saving || _controllerBusy()) {
    co_return;
  }
  const LifetimeGuard::Token alive = _lifetime.token();
  const std::string section = _state.section;
  const std::string title = _state.title;
  const std::string bodyText = body();
  const std::string ingredients = _state.ingredients;
  const std::string servings = _state.servings;
  _state.importing = true;
  _refresh();
  std::optional<RecipeImport> imported;
  try {
    PelmoraApp* app = PelmoraApp::of(*this);
    Clock& clock = _options.clock ? *_options.clock : app ? app->clock() : Clock::system();
    imported = co_await showRecipeImageImport(*this, _files(), clock);
  } catch (const Failure& failure) {
    if (alive) showMessage(*this, workspaceFailureMessage(failure));
  }
  if (!alive) co_return;
  _state.importing = false;
  _refresh();
  if (!imported || _state.saving) co_return;
  const RecipeText* recipe = &imported->recipe;
  if (!blank(body()) || !blank(_state.ingredients)) {
    Question question{"replace-recipe",
                      _language.tr("Replace existing ingredients and preparation?"),
                      {},
                      _language.tr("Import"),
                      false};
    const bool replace = co_await confirm(*this, std::move(question));
    if (!alive || !replace) co_return;
  }
  if (_state.section != section || _state.title != title || body() != bodyText ||
      _state.ingredients != ingredients || _state.servings != servings) {
    co_return;
  }
  if (blank(_state.title)) _state.title = recipe->title;
  _setBody(recipe->preparation);
  _bodyEdited = true;
  std::string lines;
  for (const std::string& line : recipe->ingredients) {
    if (!lines.empty()) lines += "\n";
    lines += line;
  }
  _state.ingredients = lines;
  if (blank(_state.servings)) _state.servings = recipe->servings;
  _state.importedText = recipe->source;
  _state.dirty = true;
  if (imported->picture) {
    addAttachment(Value(imported->picture->reference()), std::move(imported->picture->base64));
  }
  _build();
}

}  // namespace pelmora
