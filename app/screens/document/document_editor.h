// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/config/window_language.h"
#include "app/models/document_controller.h"
#include "app/screens/document/document_tile.h"
#include "app/services/clipboard_document.h"
#include "app/services/document_clipboard.h"
#include "app/services/image_clipboard.h"
#include "app/services/journal_image.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/platform_services.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

// What the editor screen hands the document editor, and the operations it is told through.
struct DocumentEditorOptions {
  ValueList blocks;  // the document ("bodyBlocks")
  ValueMap blobs;    // hash → base64 content of the entry's attachments (draftBlobs)
  bool enabled = true;
  bool inlineImages = false;  // the "inlineImages" feature switch: pictures may be inserted
  // The clipboards and the file dialogs; they must outlive the editor. Without a file dialog
  // "From file" offers nothing.
  const ImageClipboard* imageClipboard = nullptr;
  const DocumentClipboard* documentClipboard = nullptr;
  FileDialogs* files = nullptr;
  // After every change of the text, with copies of the new blocks.
  std::function<void(ValueList blocks)> onChanged;
  // For every picture that enters from a file or the clipboard, before it enters the text.
  std::function<void(ValueMap reference, std::string base64)> onAttachment;
  // When a clipboard or file operation starts (true) and ends (false).
  std::function<void(bool busy)> onBusy;
};

class DocumentField;

// The rich body of an entry: a text field (identifier "document-content") in which every picture
// is one character drawn as a tile, above it a toolbar with "Paste image" (only with the
// "inlineImages" switch: "From file", "From clipboard") and "Copy content", and, while a
// clipboard or file operation runs, a progress bar. Copy, cut and paste of the field go through
// the document and picture clipboards, with the field's plain-text paste as the fallback; Ctrl+Z
// and Ctrl+Shift+Z (or Ctrl+Y) undo and redo, bringing removed pictures back. Spelling is checked
// as the user types. Every failure ends in one of the editor's transient messages; nothing is
// thrown to the caller. Main thread only.
class DocumentEditor : public Gtk::Box {
 public:
  DocumentEditor(const WindowLanguage& language, DocumentEditorOptions options);
  ~DocumentEditor() override;

  // A document from outside: shown again only when it differs from the one shown (the selection
  // is then cleared); no onChanged for it.
  void setBlocks(const ValueList& blocks);
  void setBlobs(ValueMap blobs);
  void setEnabled(bool enabled);
  void setInlineImages(bool inlineImages);
  // The least height of the field's visible part (at least eight lines unless set).
  void setMinimumHeight(int pixels);

  // The part of a long document that the field shows at once; the rest follows when it is idle
  // (GTK's text view lays out every line it has not measured in the margin below what it shows).
  static constexpr std::size_t kFirstUnits = 32 * 1024;

  bool busy() const { return _busy; }
  // Whether the whole document is in the field (a long one arrives in two steps).
  bool complete() const { return _tail.empty(); }
  bool enabled() const { return _options.enabled; }
  DocumentController& input() { return _input; }
  Gtk::TextView& field();
  Gtk::Menu& pasteMenu() { return _pasteMenu; }
  int imageWidth() const { return _imageWidth; }
  // The tiles in document order.
  std::vector<DocumentTile*> tiles();
  DocumentImageCache& images() { return _images; }

  // The operations behind the toolbar and the clipboard commands; each does nothing while
  // another runs or the editor is disabled.
  Task<void> paste(bool withFallback);
  Task<void> insertFromFile();
  Task<void> copy(bool selected, bool cut);
  Task<void> copyImage(std::string hash);

 private:
  // What a loader found, and the editor's own copies of its pictures' contents (made on a
  // worker: a picture's text is up to 11 MB, too much to copy on the main loop).
  struct Loaded {
    std::variant<std::monostate, ClipboardDocument, JournalImage> content;
    std::vector<std::shared_ptr<const std::string>> copies;
  };
  using Loader = std::function<Task<Loaded>()>;
  friend class DocumentField;

  struct Anchored {
    char16_t token = 0;
    Glib::RefPtr<Gtk::TextChildAnchor> anchor;
    std::unique_ptr<DocumentTile> tile;
  };

  Task<void> _insert(Loader loader, bool fromClipboard, std::function<void()> fallback);
  void _plainPaste();
  void _takeImage(JournalImage image, std::shared_ptr<const std::string> copy);
  static Task<Loaded> _withCopies(Loaded loaded);
  void _setBusy(bool busy);
  void _updateSensitivity();
  std::shared_ptr<const std::string> _content(const std::string& hash) const;
  ValueMap _blobsFor(const ValueList& blocks) const;

  // The field and the controller in step.
  // The field's text with tokens for its pictures; `literalTokens` receives where a character
  // that is a token stands as plain text.
  std::u16string _bufferText(std::vector<std::size_t>* literalTokens = nullptr) const;
  void _bury(std::unique_ptr<DocumentTile> tile);
  static Task<Loaded> _readClipboard(const DocumentClipboard* documents,
                                     const ImageClipboard* pictures);
  static Task<Loaded> _readFile(FileDialogs* files, std::string title);
  TextRange _bufferSelection() const;
  void _pull();
  void _push();
  void _queuePush();
  void _pullSelection();
  void _onControllerChanged();
  std::int64_t _charOffset(std::int64_t position) const;
  std::int64_t _position(std::int64_t charOffset) const;
  void _insertAt(Gtk::TextIter& at, std::u16string_view text);
  void _removeTile(char16_t token);
  void _layoutTiles(int fieldWidth);
  void _relayoutAfterFirstDraw();
  void _queueTail();
  void _joinTail();
  bool _onKey(GdkEventKey* event);

  WindowLanguage _language;
  DocumentEditorOptions _options;
  std::shared_ptr<const ValueMap> _blobs;
  std::map<std::string, std::shared_ptr<const std::string>> _ownBlobs;
  DocumentController _input;
  DocumentImageCache _images;
  bool _busy = false;
  bool _reloading = false;
  bool _applying = false;
  bool _pulling = false;
  // Inside one of the buffer's signals: a change of the field waits until it is over.
  bool _inBufferSignal = false;
  bool _pushQueued = false;
  int _userAction = 0;
  bool _dirty = false;
  int _imageWidth = 200;
  bool _relayoutPending = false;
  std::u16string _lastText;
  // The text the field shows, tokens for its anchors, followed by `_tail`: the end of a long
  // document that waits to join the field.
  std::u16string _mirror;
  std::u16string _tail;
  bool _tailQueued = false;
  std::map<GtkTextChildAnchor*, Anchored> _anchors;

  Gtk::Box _toolbar{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::MenuButton _pasteImage;
  Gtk::Menu _pasteMenu;
  Gtk::MenuItem _fromFile;
  Gtk::MenuItem _fromClipboard;
  Gtk::Button _copyContent;
  Gtk::ProgressBar _progress;
  sigc::connection _pulse;
  Gtk::Label _label;
  Gtk::ScrolledWindow _scroller;
  std::unique_ptr<DocumentField> _field;
  Subscription _listening;
  void* _spelling = nullptr;  // the field's GspellTextView, owned by the field
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
