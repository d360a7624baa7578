// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/document/document_editor.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gspell/gspell.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/image.h>

#include <algorithm>

#include "app/models/attachments.h"
#include "app/models/document.h"
#include "app/screens/editor/attachment_picker.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "app/widgets/spell_checking.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr char16_t kObjectReplacement = 0xFFFC;

bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}
bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

bool isImage(const Value& block) {
  const Value* type = block.get("type");
  return type && type->isString() && type->asString() == "image";
}

std::string hashOf(const Value& block) {
  const Value* hash = block.get("hash");
  return hash && hash->isString() ? hash->asString() : std::string();
}

}  // namespace

// The text view of the document. Tab moves on instead of typing a tab, through the tiles' buttons
// in document order and back through them in reverse with Shift+Tab.
class DocumentField : public Gtk::TextView {
 public:
  DocumentField() { get_style_context()->add_class("document-field"); }
  // GTK drops the buffer while it disposes of the view; an inline spell checker still on would
  // then build itself again for the empty buffer GTK makes in its place, on a view half gone,
  // which aborts in GTK's text layout.
  ~DocumentField() override {
    gspell_text_view_set_inline_spell_checking(gspell_text_view_get_from_gtk_text_view(gobj()),
                                               FALSE);
  }

 protected:
  bool on_focus(Gtk::DirectionType direction) override {
    const bool forward = direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_DOWN ||
                         direction == Gtk::DIR_RIGHT;
    const bool self = has_focus();
    const bool inside = get_focus_child() != nullptr;
    if (forward) {
      if (!self && !inside) {
        grab_focus();
        return true;
      }
      return _children(direction);
    }
    if (self) return false;
    if (_children(direction)) return true;
    grab_focus();
    return true;
  }

 private:
  // The container's own walk through the children, with the field itself left out of it.
  bool _children(Gtk::DirectionType direction) {
    auto* containerClass = GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_CONTAINER));
    set_can_focus(false);
    const bool moved =
        containerClass->focus(GTK_WIDGET(gobj()), static_cast<GtkDirectionType>(direction));
    set_can_focus(true);
    return moved;
  }
};

DocumentEditor::DocumentEditor(const WindowLanguage& language, DocumentEditorOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      _language(language),
      _options(std::move(options)),
      _blobs(std::make_shared<const ValueMap>(std::move(_options.blobs))),
      _images([this](const std::string& hash) { return _content(hash); }),
      _field(std::make_unique<DocumentField>()) {
  _options.blobs = ValueMap();

  // Toolbar: "Paste image" with its two sources, and "Copy content" at the other end.
  const std::string pasteLabel = _language.tr("Paste image");
  auto* pasteInner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  for (const char* icon : {"insert-image-symbolic", ""}) {
    if (!*icon) {
      pasteInner->pack_start(*Gtk::make_managed<Gtk::Label>(pasteLabel), false, false);
      continue;
    }
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    hideFromScreenReaders(*image);
    pasteInner->pack_start(*image, false, false);
  }
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  hideFromScreenReaders(*arrow);
  pasteInner->pack_start(*arrow, false, false);
  pasteInner->show_all();  // the button itself is shown only with the switch
  _pasteImage.add(*pasteInner);
  _pasteImage.set_tooltip_text(pasteLabel);
  _pasteImage.get_style_context()->add_class("flat");
  nameControl(_pasteImage, "document-paste-image", pasteLabel);
  _fromFile.set_label(_language.tr("From file"));
  nameControl(_fromFile, "document-paste-from-file", _language.tr("From file"));
  _fromClipboard.set_label(_language.tr("From clipboard"));
  nameControl(_fromClipboard, "document-paste-from-clipboard", _language.tr("From clipboard"));
  _pasteMenu.append(_fromFile);
  _pasteMenu.append(_fromClipboard);
  _pasteMenu.show_all();
  _pasteImage.set_popup(_pasteMenu);
  _fromFile.signal_activate().connect([this] { detach(insertFromFile()); });
  _fromClipboard.signal_activate().connect([this] { detach(paste(false)); });
  _pasteImage.set_no_show_all(true);
  _toolbar.pack_start(_pasteImage, false, false);

  const std::string copyLabel = _language.tr("Copy content");
  auto* copyInner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* copyIcon = Gtk::make_managed<Gtk::Image>();
  copyIcon->set_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_BUTTON);
  hideFromScreenReaders(*copyIcon);
  copyInner->pack_start(*copyIcon, false, false);
  copyInner->pack_start(*Gtk::make_managed<Gtk::Label>(copyLabel), false, false);
  _copyContent.add(*copyInner);
  _copyContent.get_style_context()->add_class("flat");
  nameControl(_copyContent, "document-copy-content", copyLabel);
  _copyContent.signal_clicked().connect([this] { detach(copy(false, false)); });
  _toolbar.pack_end(_copyContent, false, false);
  pack_start(_toolbar, false, false);

  _progress.set_pulse_step(0.15);
  // The bar keeps its place while idle, so that showing it moves nothing: the field is laid out
  // (and its spelling checked) again whenever its size changes.
  _progress.set_opacity(0);
  hideFromScreenReaders(_progress);
  pack_start(_progress, false, false);

  // The field.
  const std::string fieldLabel = _language.tr("Content");
  _label.set_text(fieldLabel);
  _label.set_halign(Gtk::ALIGN_START);
  styleText(_label, TextStyle::Label);
  pack_start(_label, false, false);
  nameControl(*_field, "document-content", fieldLabel);
  _field->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  _field->set_accepts_tab(false);
  _field->set_left_margin(12);
  _field->set_right_margin(12);
  _field->set_top_margin(10);
  _field->set_bottom_margin(10);
  int lineWidth = 0;
  int lineHeight = 0;
  _field->create_pango_layout("Ag")->get_pixel_size(lineWidth, lineHeight);
  _scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _scroller.set_can_focus(false);
  _scroller.set_min_content_height(8 * lineHeight + 20);
  _scroller.set_max_content_height(560);
  _scroller.set_propagate_natural_height(true);
  _scroller.get_style_context()->add_class("document-frame");
  _scroller.add(*_field);
  pack_start(_scroller, true, true);

  auto buffer = _field->get_buffer();
  buffer->signal_changed().connect([this] {
    if (_applying) return;
    if (_userAction > 0) {
      _dirty = true;
      return;
    }
    _pull();
  });
  buffer->signal_begin_user_action().connect([this] {
    if (_userAction++ == 0 && !_applying) _pullSelection();
  });
  buffer->signal_end_user_action().connect([this] {
    if (--_userAction == 0 && _dirty) {
      _dirty = false;
      _pull();
    }
  });
  // The field's clipboard commands, from the keyboard and from its context menu alike.
  g_signal_connect(_field->gobj(), "paste-clipboard",
                   G_CALLBACK(+[](GtkTextView* view, gpointer self) {
                     auto* editor = static_cast<DocumentEditor*>(self);
                     if (!editor->_options.enabled || !editor->_options.inlineImages ||
                         !editor->_options.documentClipboard || !editor->_options.imageClipboard)
                       return;  // its own paste
                     g_signal_stop_emission_by_name(view, "paste-clipboard");
                     detach(editor->paste(true));
                   }),
                   this);
  g_signal_connect(_field->gobj(), "copy-clipboard",
                   G_CALLBACK(+[](GtkTextView* view, gpointer self) {
                     auto* editor = static_cast<DocumentEditor*>(self);
                     // Without the host's clipboard: the field's own text copy.
                     if (!editor->_options.documentClipboard) return;
                     g_signal_stop_emission_by_name(view, "copy-clipboard");
                     detach(editor->copy(true, false));
                   }),
                   this);
  g_signal_connect(_field->gobj(), "cut-clipboard",
                   G_CALLBACK(+[](GtkTextView* view, gpointer self) {
                     auto* editor = static_cast<DocumentEditor*>(self);
                     // Without the host's clipboard: the field's own text copy.
                     if (!editor->_options.documentClipboard) return;
                     g_signal_stop_emission_by_name(view, "cut-clipboard");
                     detach(editor->copy(true, true));
                   }),
                   this);
  _field->signal_populate_popup().connect([this](Gtk::Widget* popup) {
    // The field enables Paste only for text on the clipboard; a picture can be pasted too.
    auto* menu = dynamic_cast<Gtk::Menu*>(popup);
    if (!menu || !_options.enabled || !_options.inlineImages) return;
    for (Gtk::Widget* item : menu->get_children()) {
      const auto* signal =
          static_cast<const char*>(g_object_get_data(G_OBJECT(item->gobj()), "gtk-signal"));
      if (signal && std::string_view(signal) == "paste-clipboard") item->set_sensitive(true);
    }
  });
  _field->signal_key_press_event().connect(sigc::mem_fun(*this, &DocumentEditor::_onKey), false);
  _field->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        _relayoutAfterFirstDraw();
        return false;
      },
      true);
  _field->signal_size_allocate().connect(
      [this](Gtk::Allocation& allocation) { _layoutTiles(allocation.get_width()); });

  // Spelling, with the dictionary of the window's language.
  const std::optional<std::string> dictionary = SpellChecking::dictionaryFor(_language.code());
  GspellChecker* checker = SpellChecking::sharedChecker(dictionary);
  gspell_text_buffer_set_spell_checker(gspell_text_buffer_get_from_gtk_text_buffer(buffer->gobj()),
                                       checker);
  g_object_unref(checker);
  GspellTextView* spelling = gspell_text_view_get_from_gtk_text_view(_field->gobj());
  gspell_text_view_set_inline_spell_checking(spelling, dictionary.has_value());
  gspell_text_view_set_enable_language_menu(spelling, TRUE);
  _spelling = spelling;

  _listening = _input.observe([this] { _onControllerChanged(); });
  _reloading = true;
  _input.load(_options.blocks);
  _reloading = false;
  _relayoutPending = true;
  _options.blocks.clear();
  _lastText = _input.text();

  show_all_children();
  _pasteImage.set_visible(_options.inlineImages);
  _updateSensitivity();
}

DocumentEditor::~DocumentEditor() {
  _pulse.disconnect();
  _listening = Subscription();
  // The tiles go before the field that holds them.
  _anchors.clear();
}

Gtk::TextView& DocumentEditor::field() {
  return *_field;
}

std::vector<DocumentTile*> DocumentEditor::tiles() {
  std::vector<std::pair<int, DocumentTile*>> ordered;
  for (auto& [key, anchored] : _anchors) {
    if (anchored.anchor->get_deleted()) continue;
    Gtk::TextIter at = _field->get_buffer()->get_iter_at_child_anchor(anchored.anchor);
    ordered.emplace_back(at.get_offset(), anchored.tile.get());
  }
  std::sort(ordered.begin(), ordered.end());
  std::vector<DocumentTile*> out;
  for (auto& [offset, tile] : ordered) out.push_back(tile);
  return out;
}

void DocumentEditor::setBlocks(const ValueList& blocks) {
  if (normalizeDocument(blocks) == _input.blockList()) return;
  _reloading = true;
  _input.load(blocks);
  _reloading = false;
  _relayoutPending = true;
  _field->queue_draw();
}

void DocumentEditor::setBlobs(ValueMap blobs) {
  _blobs = std::make_shared<const ValueMap>(std::move(blobs));
  std::vector<std::string> arrived;
  for (auto it = _ownBlobs.begin(); it != _ownBlobs.end();) {
    it = _blobs->contains(it->first) ? _ownBlobs.erase(it) : std::next(it);
  }
  for (auto& [key, anchored] : _anchors) {
    const Value* block = _input.imageOf(anchored.token);
    if (block) arrived.push_back(hashOf(*block));
  }
  for (const std::string& hash : arrived) _images.refreshMissing(hash);
}

void DocumentEditor::setEnabled(bool enabled) {
  _options.enabled = enabled;
  _updateSensitivity();
}

void DocumentEditor::setInlineImages(bool inlineImages) {
  _options.inlineImages = inlineImages;
  _pasteImage.set_visible(inlineImages);
  _updateSensitivity();
}

void DocumentEditor::setMinimumHeight(int pixels) {
  _scroller.set_min_content_height(std::max(pixels, 0));
}

void DocumentEditor::_updateSensitivity() {
  const bool actions = _options.enabled && !_busy;
  _pasteImage.set_sensitive(actions);
  _copyContent.set_sensitive(actions);
  _field->set_sensitive(_options.enabled);
  for (auto& [key, anchored] : _anchors) anchored.tile->setActionsEnabled(actions);
}

void DocumentEditor::_setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  _pulse.disconnect();
  _progress.set_opacity(busy ? 1 : 0);
  if (busy) {
    _progress.pulse();
    _pulse = Glib::signal_timeout().connect(
        [this] {
          _progress.pulse();
          return true;
        },
        120);
  }
  _updateSensitivity();
  if (_options.onBusy) _options.onBusy(busy);
}

std::shared_ptr<const std::string> DocumentEditor::_content(const std::string& hash) const {
  if (const Value* found = _blobs->find(hash); found && found->isString()) {
    // Shares the blob table rather than copying a picture's text.
    return std::shared_ptr<const std::string>(_blobs, &found->asString());
  }
  const auto own = _ownBlobs.find(hash);
  return own == _ownBlobs.end() ? nullptr : own->second;
}

ValueMap DocumentEditor::_blobsFor(const ValueList& blocks) const {
  ValueMap out;
  for (const Value& block : blocks) {
    if (!isImage(block)) continue;
    const std::string hash = hashOf(block);
    if (out.contains(hash)) continue;
    if (auto content = _content(hash)) out.set(hash, *content);
  }
  return out;
}

// --- The field and the controller in step -----------------------------------------------------

std::u16string DocumentEditor::_bufferText(std::vector<std::size_t>* literalTokens) const {
  auto buffer = _field->get_buffer();
  const Glib::ustring slice = buffer->get_slice(buffer->begin(), buffer->end(), true);
  std::u16string text = toUtf16(slice.raw());
  std::int64_t offset = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (isLowSurrogate(text[k])) continue;
    if (literalTokens && _input.isToken(text[k])) literalTokens->push_back(k);
    if (text[k] == kObjectReplacement && !_anchors.empty()) {
      GtkTextIter at;
      gtk_text_buffer_get_iter_at_offset(buffer->gobj(), &at, static_cast<gint>(offset));
      if (GtkTextChildAnchor* anchor = gtk_text_iter_get_child_anchor(&at)) {
        const auto found = _anchors.find(anchor);
        if (found != _anchors.end()) text[k] = found->second.token;
      }
    }
    ++offset;
  }
  // The part that has not joined the field yet counts as shown.
  text += _tail;
  return text;
}

std::int64_t DocumentEditor::_charOffset(std::int64_t position) const {
  std::int64_t offset = 0;
  const auto end = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<std::int64_t>(position, 0)), _mirror.size());
  for (std::size_t k = 0; k < end; ++k) {
    if (!isLowSurrogate(_mirror[k])) ++offset;
  }
  return offset;
}

std::int64_t DocumentEditor::_position(std::int64_t charOffset) const {
  std::int64_t offset = 0;
  std::size_t k = 0;
  while (k < _mirror.size() && offset < charOffset) {
    k += isHighSurrogate(_mirror[k]) && k + 1 < _mirror.size() ? 2 : 1;
    ++offset;
  }
  return static_cast<std::int64_t>(k);
}

TextRange DocumentEditor::_bufferSelection() const {
  auto buffer = _field->get_buffer();
  const int cursor = buffer->get_insert()->get_iter().get_offset();
  const int bound = buffer->get_selection_bound()->get_iter().get_offset();
  return TextRange{_position(bound), _position(cursor)};
}

void DocumentEditor::_pullSelection() {
  if (_bufferText().size() != _mirror.size()) return;
  const bool outer = _inBufferSignal;
  _inBufferSignal = true;
  _input.setSelection(_bufferSelection());
  _inBufferSignal = outer;
}

void DocumentEditor::_pull() {
  if (_applying) return;
  std::vector<std::size_t> literal;
  std::u16string raw = _bufferText(&literal);
  for (auto it = _anchors.begin(); it != _anchors.end();) {
    if (it->second.anchor->get_deleted()) {
      _bury(std::move(it->second.tile));
      it = _anchors.erase(it);
    } else {
      ++it;
    }
  }
  // A character that stands for a picture can only be that picture where the field holds it;
  // typed or pasted as text it would turn into a copy of the picture, so it becomes U+FFFD.
  std::u16string clean = raw;
  for (const std::size_t k : literal) clean[k] = 0xFFFD;
  _mirror = std::move(raw);
  DocumentValue value{clean, _bufferSelection(), {}};
  _pulling = clean == _mirror;
  // Always inside a signal of the buffer (its change or the end of a user action).
  const bool outer = _inBufferSignal;
  _inBufferSignal = true;
  _input.setValue(std::move(value));
  _inBufferSignal = outer;
  _pulling = false;
}

void DocumentEditor::_insertAt(Gtk::TextIter& at, std::u16string_view text) {
  auto buffer = _field->get_buffer();
  std::size_t runStart = 0;
  auto flush = [&](std::size_t end) {
    if (end <= runStart) return;
    const std::string run = toUtf8(text.substr(runStart, end - runStart));
    gtk_text_buffer_insert(buffer->gobj(), at.gobj(), run.data(), static_cast<gint>(run.size()));
  };
  for (std::size_t k = 0; k < text.size(); ++k) {
    const Value* block = _input.imageOf(text[k]);
    if (!block) continue;
    flush(k);
    runStart = k + 1;
    GtkTextChildAnchor* raw = gtk_text_buffer_create_child_anchor(buffer->gobj(), at.gobj());
    Glib::RefPtr<Gtk::TextChildAnchor> anchor = Glib::wrap(raw, true);
    const std::string hash = hashOf(*block);
    const char16_t token = text[k];
    auto tile = std::make_unique<DocumentTile>(
        _language, _images.acquire(hash), [this, hash] { detach(copyImage(hash)); },
        [this, token] { _removeTile(token); });
    tile->setImageWidth(_imageWidth);
    tile->setActionsEnabled(_options.enabled && !_busy);
    _field->add_child_at_anchor(*tile, anchor);
    tile->show();
    _anchors[raw] = Anchored{token, anchor, std::move(tile)};
  }
  flush(text.size());
}

void DocumentEditor::_push() {
  const std::u16string& target = _input.text();
  auto buffer = _field->get_buffer();
  if (target != _mirror) {
    // The replacement below works on the field's whole text.
    _joinTail();
    const std::size_t limit = std::min(target.size(), _mirror.size());
    std::size_t i = 0;
    while (i < limit && target[i] == _mirror[i]) ++i;
    if (i > 0 && isHighSurrogate(_mirror[i - 1])) --i;
    std::size_t g = _mirror.size();
    std::size_t a = target.size();
    while (g > i && a > i && _mirror[g - 1] == target[a - 1]) {
      --g;
      --a;
    }
    if (g < _mirror.size() && isLowSurrogate(_mirror[g])) {
      ++g;
      ++a;
    }
    std::u16string_view inserted = std::u16string_view(target).substr(i, a - i);
    // A long document loaded into an empty field: the first screens now, the rest when idle.
    if (_reloading && _mirror.empty() && inserted.size() > kFirstUnits) {
      std::size_t head = inserted.rfind(u'\n', kFirstUnits);
      head = head == std::u16string_view::npos || head == 0 ? kFirstUnits : head + 1;
      if (isLowSurrogate(inserted[head])) --head;
      _tail = std::u16string(inserted.substr(head));
      inserted = inserted.substr(0, head);
    }
    _applying = true;
    Gtk::TextIter from = buffer->get_iter_at_offset(static_cast<int>(_charOffset(i)));
    Gtk::TextIter to = buffer->get_iter_at_offset(static_cast<int>(_charOffset(g)));
    Gtk::TextIter at = buffer->erase(from, to);
    _insertAt(at, inserted);
    _applying = false;
    _mirror = target;
    if (!_tail.empty()) _queueTail();
    for (auto it = _anchors.begin(); it != _anchors.end();) {
      if (it->second.anchor->get_deleted()) {
        _bury(std::move(it->second.tile));
        it = _anchors.erase(it);
      } else {
        ++it;
      }
    }
  }
  const TextRange selection = _input.value().selection;
  if (selection.valid() && !(selection == _bufferSelection())) {
    _applying = true;
    buffer->select_range(
        buffer->get_iter_at_offset(static_cast<int>(_charOffset(selection.extent))),
        buffer->get_iter_at_offset(static_cast<int>(_charOffset(selection.base))));
    _applying = false;
  }
}

void DocumentEditor::_queueTail() {
  if (_tailQueued) return;
  _tailQueued = true;
  // Below the priority of drawing and of the field's own measuring.
  Glib::signal_idle().connect(
      [this, alive = _lifetime.token()] {
        if (!alive) return false;
        if (_tail.empty()) {
          _tailQueued = false;
          return false;
        }
        if (!_field->get_mapped()) return true;  // not shown yet: the field measures nothing
        _tailQueued = false;
        _joinTail();
        return false;
      },
      Glib::PRIORITY_LOW);
}

// Puts the waiting end of the document into the field. Never from inside a change of the buffer
// or a user action, whose iterators the insertion would invalidate.
void DocumentEditor::_joinTail() {
  if (_tail.empty()) return;
  const std::u16string tail = std::move(_tail);
  _tail.clear();
  auto buffer = _field->get_buffer();
  Gtk::TextIter end = buffer->end();
  _applying = true;
  _insertAt(end, tail);
  _applying = false;
}

void DocumentEditor::_bury(std::unique_ptr<DocumentTile> tile) {
  // The tile may be the one whose button removed it: it goes once the click is over.
  auto held = std::make_shared<std::unique_ptr<DocumentTile>>(std::move(tile));
  Glib::signal_idle().connect_once([held] { held->reset(); });
}

void DocumentEditor::_queuePush() {
  if (_pushQueued) return;
  _pushQueued = true;
  Glib::signal_idle().connect_once(
      [this, alive = _lifetime.token()] {
        if (!alive) return;
        _pushQueued = false;
        _push();
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void DocumentEditor::_onControllerChanged() {
  // The buffer's signal handlers after ours (the spelling checker's) still use the positions
  // the signal gave them: changing the buffer now would leave them pointing into freed text.
  if (_inBufferSignal) {
    if (!_pulling) _queuePush();
  } else {
    _push();
  }
  if (_input.text() == _lastText) return;
  _lastText = _input.text();
  if (!_reloading && _options.onChanged) _options.onChanged(_input.blocks());
}

void DocumentEditor::_removeTile(char16_t token) {
  const std::size_t at = _input.text().find(token);
  if (at == std::u16string::npos) return;
  _input.removeImage(static_cast<std::int64_t>(at));
  _field->grab_focus();
}

void DocumentEditor::_relayoutAfterFirstDraw() {
  if (!_relayoutPending) return;
  _relayoutPending = false;
  // The field places a picture from the height its line had when the picture was first laid
  // out; lines above whose final height arrives later (a fallback font for another script)
  // leave it where it was. Once the loaded document has been drawn, lay it out once more.
  Glib::signal_idle().connect_once([this, alive = _lifetime.token()] {
    if (!alive) return;
    const int margin = _field->get_left_margin();
    _field->set_left_margin(margin + 1);
    _field->set_left_margin(margin);
  });
}

void DocumentEditor::_layoutTiles(int fieldWidth) {
  const int width = std::clamp(fieldWidth - 64, 80, 240);
  if (width == _imageWidth) return;
  _imageWidth = width;
  for (auto& [key, anchored] : _anchors) anchored.tile->setImageWidth(width);
}

bool DocumentEditor::_onKey(GdkEventKey* event) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event->keyval);
  // Whatever the key does (select all, move to the end, type) works on the whole text.
  _joinTail();
  if (!_options.enabled) return false;
  if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_z) {
    _input.undo();
    return true;
  }
  if ((modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_KEY_z) ||
      (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_y)) {
    _input.redo();
    return true;
  }
  return false;
}

// --- Clipboard and file operations -------------------------------------------------------------

void DocumentEditor::_plainPaste() {
  _field->get_buffer()->paste_clipboard(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD),
                                        _field->get_editable());
}

void DocumentEditor::_takeImage(JournalImage image, std::shared_ptr<const std::string> copy) {
  if (!_blobs->contains(image.hash) && !_ownBlobs.contains(image.hash)) {
    _ownBlobs[image.hash] = std::move(copy);
    _images.refreshMissing(image.hash);
  }
  if (_options.onAttachment) _options.onAttachment(image.reference(), std::move(image.base64));
}

Task<DocumentEditor::Loaded> DocumentEditor::_withCopies(Loaded loaded) {
  auto images = std::make_shared<std::vector<JournalImage>>();
  auto* document = std::get_if<ClipboardDocument>(&loaded.content);
  auto* image = std::get_if<JournalImage>(&loaded.content);
  if (document) *images = std::move(document->images);
  if (image) images->push_back(std::move(*image));
  auto copy = [images] {
    std::vector<std::shared_ptr<const std::string>> copies;
    for (const JournalImage& each : *images) {
      copies.push_back(std::make_shared<const std::string>(each.base64));
    }
    return copies;
  };
  std::string name = "pelmora-clipboard";
  loaded.copies = co_await runInWorker(std::move(copy), std::move(name));
  if (document) document->images = std::move(*images);
  if (image) *image = std::move(images->front());
  co_return loaded;
}

Task<DocumentEditor::Loaded> DocumentEditor::_readClipboard(const DocumentClipboard* documents,
                                                            const ImageClipboard* pictures) {
  Loaded found;
  std::optional<ClipboardDocument> document = co_await documents->read();
  if (document) {
    found.content = std::move(*document);
  } else {
    std::optional<JournalImage> image = co_await pictures->read();
    if (!image) co_return found;
    found.content = std::move(*image);
  }
  Task<Loaded> copying = _withCopies(std::move(found));
  Loaded copied = co_await std::move(copying);
  co_return copied;
}

Task<DocumentEditor::Loaded> DocumentEditor::_readFile(FileDialogs* files, std::string title) {
  Loaded found;
  if (!files) co_return found;
  std::vector<FileTypeFilter> filters;
  std::optional<std::vector<std::filesystem::path>> picked =
      co_await files->openFiles(std::move(title), std::move(filters), false);
  if (!picked || picked->empty()) co_return found;
  auto read = [file = picked->front()] {
    std::vector<JournalImage> images = readJournalImageFiles({file});
    if (images.size() != 1) throw Failure::format("Invalid image");
    return std::move(images.front());
  };
  std::string name = "pelmora-file";
  JournalImage image = co_await runInWorker(std::move(read), std::move(name));
  found.content = std::move(image);
  Task<Loaded> copying = _withCopies(std::move(found));
  Loaded copied = co_await std::move(copying);
  co_return copied;
}

Task<void> DocumentEditor::paste(bool withFallback) {
  const DocumentClipboard* documents = _options.documentClipboard;
  const ImageClipboard* pictures = _options.imageClipboard;
  Loader loader = [documents, pictures] { return _readClipboard(documents, pictures); };
  std::function<void()> fallback;
  if (withFallback) fallback = [this] { _plainPaste(); };
  Task<void> inserting = _insert(std::move(loader), true, std::move(fallback));
  co_await std::move(inserting);
}

Task<void> DocumentEditor::insertFromFile() {
  FileDialogs* files = _options.files;
  std::string title = _language.tr("From file");
  Loader loader = [files, title] { return _readFile(files, title); };
  std::function<void()> fallback;
  Task<void> inserting = _insert(std::move(loader), false, std::move(fallback));
  co_await std::move(inserting);
}

Task<void> DocumentEditor::_insert(Loader loader, bool fromClipboard,
                                   std::function<void()> fallback) {
  if (_busy || !_options.enabled || !_options.inlineImages) co_return;
  if (!_options.documentClipboard || !_options.imageClipboard) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  _pullSelection();
  const DocumentValue before = _input.value();
  _setBusy(true);
  std::string message;
  bool runFallback = false;
  try {
    Task<Loaded> loading = loader();
    Loaded loaded = co_await std::move(loading);
    if (!alive) co_return;
    if (!_options.enabled || !_options.inlineImages) {
      _setBusy(false);
      co_return;
    }
    _pullSelection();
    if (!(_input.value() == before)) {
      message = _language.tr("Text changed. Please paste the image again.");
    } else if (std::holds_alternative<std::monostate>(loaded.content)) {
      if (fallback) {
        runFallback = true;
      } else if (fromClipboard) {
        message = _language.tr("No supported image in the clipboard.");
      }
    } else if (auto* document = std::get_if<ClipboardDocument>(&loaded.content)) {
      for (std::size_t i = 0; i < document->images.size(); ++i) {
        _takeImage(std::move(document->images[i]), loaded.copies[i]);
      }
      _input.insertDocument(document->blocks);
      _field->grab_focus();
    } else if (auto* image = std::get_if<JournalImage>(&loaded.content)) {
      const std::string hash = image->hash;
      _takeImage(std::move(*image), loaded.copies.front());
      _input.insertImage(ValueMap{{"type", "image"}, {"hash", hash}});
      _field->grab_focus();
    }
  } catch (const Failure& failure) {
    if (!alive) co_return;
    if (failure.kind() == FailureKind::Format) {
      message = _language.tr("Could not add attachment. Maximum 8 MB per file.");
    } else {
      runFallback = fallback && _options.enabled && _input.value() == before;
      message = _language.tr("Could not access the clipboard.");
    }
  } catch (const std::exception&) {
    if (!alive) co_return;
    runFallback = fallback && _options.enabled && _input.value() == before;
    message = _language.tr("Could not access the clipboard.");
  }
  if (runFallback) fallback();
  if (!message.empty()) showMessage(*this, message);
  _setBusy(false);
}

Task<void> DocumentEditor::copy(bool selected, bool cut) {
  if (!_options.enabled || _busy || !_options.documentClipboard) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  _pullSelection();
  const DocumentValue before = _input.value();
  const TextRange selection = before.selection;
  ValueList blocks;
  if (selected) {
    if (!selection.valid() || selection.isCollapsed()) co_return;
    blocks = _input.slice(selection.start(), selection.end());
  } else {
    blocks = _input.blocks();
  }
  const DocumentClipboard* documents = _options.documentClipboard;
  ValueMap blobs = _blobsFor(blocks);
  _setBusy(true);
  std::string message;
  try {
    const bool included = co_await documents->write(std::move(blocks), std::move(blobs));
    if (!alive) co_return;
    _pullSelection();
    if (included && cut && selected && _input.value() == before && _options.enabled) {
      _input.deleteRange(selection.start(), selection.end());
    }
    message = included ? _language.tr("Content copied.")
                       : _language.tr("Text copied. Images could not be included.");
  } catch (const std::exception&) {
    if (!alive) co_return;
    message = _language.tr("Could not copy.");
  }
  showMessage(*this, message);
  _setBusy(false);
}

Task<void> DocumentEditor::copyImage(std::string hash) {
  if (!_options.enabled || _busy || !_options.imageClipboard) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  const ImageClipboard* pictures = _options.imageClipboard;
  std::shared_ptr<const std::string> content = _content(hash);
  _setBusy(true);
  std::string message;
  try {
    if (!content) throw Failure::format("Missing image");
    auto check = [hash, content = std::move(content)] { return checkedAttachment(hash, *content); };
    std::string name = "pelmora-clipboard";
    Bytes bytes = co_await runInWorker(std::move(check), std::move(name));
    if (!alive) co_return;
    co_await pictures->write(std::move(bytes));
    if (!alive) co_return;
    message = _language.tr("Image copied.");
  } catch (const std::exception&) {
    if (!alive) co_return;
    message = _language.tr("Could not access the clipboard.");
  }
  showMessage(*this, message);
  _setBusy(false);
}

}  // namespace pelmora
