// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/observer_list.h"
#include "toolkit/subscription.h"
#include "toolkit/value.h"

namespace pelmora {

// A range of positions in a document's text. Positions count UTF-16 code units; an image counts
// as one. `base` is where a selection started, `extent` where it ends (it may lie before base);
// either below zero makes the range invalid (no selection).
struct TextRange {
  std::int64_t base = -1;
  std::int64_t extent = -1;

  static TextRange collapsed(std::int64_t at) { return {at, at}; }
  bool valid() const { return base >= 0 && extent >= 0; }
  bool isCollapsed() const { return base == extent; }
  std::int64_t start() const { return base < extent ? base : extent; }
  std::int64_t end() const { return base < extent ? extent : base; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// What the field shows: its text (image tokens in place of images), the selection and the
// composing range of an input method.
struct DocumentValue {
  std::u16string text;
  TextRange selection;
  TextRange composing;
  friend bool operator==(const DocumentValue&, const DocumentValue&) = default;
};

// One piece of the drawn text: a run of plain text, or the picture of an image block at a
// position. `underlined` marks the part of a run the composing range covers.
struct DocumentSpan {
  enum class Kind { Text, Image };
  Kind kind = Kind::Text;
  std::u16string text;  // Kind::Text
  Value block;          // Kind::Image: a copy of the image block
  std::int64_t position = 0;
  bool underlined = false;
};

// Image tokens are taken from the private-use area of the Basic Multilingual Plane.
inline constexpr char16_t kFirstImageToken = 0xE000;
inline constexpr char16_t kLastImageToken = 0xF8FF;

// Keeps a document (the blocks of a formatted body) and the plain text of the field that edits it
// in step. Every image block stands in the text as one private-use character, its token; a token
// is never handed out twice during the controller's life and never one that occurred in any text
// the controller saw, so that an undone removal finds its image again and a user's own
// private-use characters stay text. Every change of the text goes through setValue, which finds
// the edited range by the common prefix and suffix of old and new text and rebuilds only the
// blocks of that range, keeping the attributes of the text blocks (the editor adds none).
//
// The controller keeps its own undo history of text edits. Failures: the format Failure "Too many
// image edits in one document" when no token is left; the text then stays as it was. Observers
// are told after every change of the value, also one of the selection only. Main thread only (no
// GTK: the widget that draws it lives in screens/).
class DocumentController {
 public:
  DocumentController() = default;
  explicit DocumentController(const ValueList& blocks) { load(blocks); }
  DocumentController(const DocumentController&) = delete;
  DocumentController& operator=(const DocumentController&) = delete;

  // The normalised blocks become the document; the text is rebuilt with a fresh token per image
  // block, the selection is cleared and the undo history forgotten.
  void load(const ValueList& blocks);

  // Copies of all blocks.
  ValueList blocks() const { return _blocks; }
  const ValueList& blockList() const { return _blocks; }
  const DocumentValue& value() const { return _value; }
  const std::u16string& text() const { return _value.text; }
  // The blocks that overlap [start, end), text blocks cut to it.
  ValueList slice(std::int64_t start, std::int64_t end) const;

  // A new text (an edit of the field); rebuilds the blocks of the edited range. Recorded for undo.
  void setValue(DocumentValue value);
  void setSelection(TextRange selection);

  // Replaces the selection (or appends, without a valid one) with a fresh token for `block` and
  // puts the cursor behind it.
  void insertImage(const Value& block);
  // Replaces the selection (or appends) with the blocks' texts and a fresh token per image block;
  // the inserted text takes the attributes at the insertion point. The cursor goes behind it.
  void insertDocument(const ValueList& blocks);
  // Deletes the token at `position` and puts the cursor there; nothing when no token is there.
  void removeImage(std::int64_t position);
  // Deletes [start, end) and collapses the cursor at start.
  void deleteRange(std::int64_t start, std::int64_t end);

  // Steps back and forth through the recorded edits; whether there was one.
  bool undo();
  bool redo();
  bool canUndo() const { return !_undo.empty(); }
  bool canRedo() const { return !_redo.empty(); }

  // The image block a character stands for, or null when it is no token.
  const Value* imageOf(char16_t token) const;
  bool isToken(char16_t c) const { return _tokenImages.contains(c); }
  std::int64_t nextToken() const { return _nextToken; }

  // The text with the pieces to draw: plain runs and pictures in place of tokens; with
  // `withComposing`, the part of each run that the composing range covers comes as an underlined
  // run of its own.
  std::vector<DocumentSpan> buildTextSpan(bool withComposing) const;

  // Told after every change of the value.
  Subscription observe(std::function<void()> observer) {
    return _observers.add(std::move(observer));
  }

  // The attributes that text typed at `position` takes: the keys other than "text" of the first
  // text block whose range contains it (both ends included), else {"type": "text"}.
  ValueMap _textStyleAt(std::int64_t position) const;

 private:
  struct Edit {
    std::int64_t at = 0;
    std::u16string removed;
    std::u16string inserted;
    TextRange selectionBefore;
    TextRange selectionAfter;
  };

  char16_t _allocateToken();
  void _noteCharacters(std::u16string_view text);
  void _replace(std::int64_t start, std::int64_t end, const std::u16string& text);
  void _apply(DocumentValue value, bool record);
  // Takes the last edit of `from`, undoes it (`back`) or makes it again, and keeps it on `to`.
  bool _step(std::vector<Edit>& from, std::vector<Edit>& to, bool back);
  void _record(Edit edit);

  ValueList _blocks;
  std::vector<std::size_t> _lengths;  // each block's length in positions
  DocumentValue _value;
  std::map<char16_t, Value> _tokenImages;
  std::int64_t _nextToken = kFirstImageToken;
  // Private-use characters that occurred in any text: never handed out as tokens.
  std::bitset<kLastImageToken - kFirstImageToken + 1> _seen;
  std::vector<Edit> _undo;
  std::vector<Edit> _redo;
  bool _replaying = false;
  ObserverList<> _observers;
};

// UTF-8 ⇄ UTF-16 for the field's text. Ill-formed input never occurs here (GTK and the JSON
// reader give well-formed UTF-8); an ill-formed sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
std::size_t utf16Length(std::string_view utf8);

}  // namespace pelmora
