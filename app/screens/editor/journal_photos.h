// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/config/window_language.h"
#include "app/screens/editor/attachment_panel.h"
#include "toolkit/glib_handles.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/task.h"

namespace pelmora {

// One photo from its base64 content, decoded on a worker at most 1,200 pixels wide (never
// enlarged) and shown at `height` pixels, scaled to fit its space (and `maxWidth` when it is not
// 0) and centred, with rounded corners of `cornerRadius`. While new content decodes it keeps
// showing the previous picture; content that does not decode shows "No preview available.". Main
// thread only.
class JournalPhoto : public Gtk::Stack {
 public:
  JournalPhoto(const WindowLanguage& language, std::string content, int height,
               int cornerRadius = 0, int maxWidth = 0);

  // Decodes `content` anew unless it is the content shown or being decoded.
  void setContent(std::string content);

  // Whether a decode is running, whether the last one failed, the picture's size in pixels.
  bool decoding() const { return _decoding; }
  bool failed() const { return _failed; }
  int pictureWidth() const { return _picture ? gdk_pixbuf_get_width(_picture.get()) : 0; }
  int pictureHeight() const { return _picture ? gdk_pixbuf_get_height(_picture.get()) : 0; }

  // The widest a photo is decoded.
  static constexpr int maxDecodeWidth = 1200;

 private:
  class Canvas : public Gtk::DrawingArea {
   public:
    explicit Canvas(JournalPhoto& owner) : _owner(owner) {}

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;

   private:
    JournalPhoto& _owner;
  };

  Task<void> _decode(std::string content, std::uint64_t generation);

  int _height;
  int _cornerRadius;
  int _maxWidth;
  std::string _content;
  std::uint64_t _generation = 0;
  bool _decoding = false;
  bool _failed = false;
  ObjectPtr<GdkPixbuf> _picture;
  Canvas _canvas{*this};
  Gtk::Label _missing;
  LifetimeGuard _lifetime;
};

// The photos of the given hashes that have content (others are skipped), each in a column
// 200 pixels wide: the photo 160 pixels high with rounded corners and, with `remove`, a "Remove
// attachment" button below it. The columns flow in rows 12 pixels apart. Activating a photo
// shows it in a dialog at 70 % of the window's height with a "Back" button. Photos are named
// "journal-photo-<i>", their remove buttons "remove-photo-<i>", by position among those shown.
// Main thread only.
class JournalPhotos : public Gtk::FlowBox {
 public:
  using Remove = std::function<void(const std::string& hash)>;

  JournalPhotos(const WindowLanguage& language, std::vector<std::string> hashes, BlobLookup blobs,
                Remove remove);

  std::size_t photoCount() const { return _shown.size(); }
  JournalPhoto& photo(std::size_t i) { return *_photos[i]; }

 private:
  Task<void> _open(std::string hash);

  WindowLanguage _language;
  BlobLookup _blobs;
  Remove _remove;
  std::vector<std::string> _shown;
  std::vector<JournalPhoto*> _photos;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
