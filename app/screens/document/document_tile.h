// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <cairomm/surface.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/config/window_language.h"
#include "toolkit/glib_handles.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/observer_list.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

// The decoded pictures of one document editor. A picture is decoded on a worker, at most 720
// pixels wide, once for all tiles that show the same hash, and dropped when the last of them goes
// or when its content changes. At most two decodes run at once, so that opening a document with
// many pictures neither floods the worker pool nor delays the first ones. Main thread only.
class DocumentImageCache {
 public:
  // The base64 content of a hash, or null when it is unknown. Called on the main thread; the
  // text it gives is read on a worker and must not change.
  using Source = std::function<std::shared_ptr<const std::string>(const std::string& hash)>;

  struct Picture {
    enum class State { Pending, Ready, Failed, Missing };
    State state = State::Pending;
    ObjectPtr<GdkPixbuf> pixbuf;
    ObserverList<> changed;
  };

  explicit DocumentImageCache(Source source) : _source(std::move(source)) {}

  // The picture of `hash`, decoded now or soon; shared while anybody holds it.
  std::shared_ptr<Picture> acquire(const std::string& hash);
  // The content of `hash` arrived: a held picture that had none decodes now.
  void refreshMissing(const std::string& hash);
  // How many decodes were started, for tests.
  int decodes() const { return _decodes; }

 private:
  void _start(const std::string& hash, const std::shared_ptr<Picture>& picture);
  void _pump();
  Task<void> _decode(std::string hash, std::weak_ptr<Picture> picture,
                     std::shared_ptr<const std::string> content);

  Source _source;
  std::map<std::string, std::weak_ptr<Picture>> _pictures;
  std::deque<std::pair<std::string, std::weak_ptr<Picture>>> _queue;
  int _running = 0;
  int _decodes = 0;
  LifetimeGuard _lifetime;
};

// The picture of one image block inside the document field: the image 150 pixels high, scaled to
// fit the tile's width, and below it "Copy image" and "Remove attachment". It paints from a copy
// scaled once to its size, so that typing around it never decodes or rescales anything.
class DocumentTile : public Gtk::Box {
 public:
  DocumentTile(const WindowLanguage& language, std::shared_ptr<DocumentImageCache::Picture> picture,
               std::function<void()> copy, std::function<void()> remove);

  void setImageWidth(int width);
  void setActionsEnabled(bool enabled);
  // How often the picture painted, and the decoded picture once there is one; for tests.
  int paints() const { return _paints; }
  const GdkPixbuf* decoded() const { return _picture->pixbuf.get(); }
  Gtk::Button& copyButton() { return _copy; }
  Gtk::Button& removeButton() { return _remove; }

 private:
  void _show();
  bool _draw(const Cairo::RefPtr<Cairo::Context>& cr);

  std::shared_ptr<DocumentImageCache::Picture> _picture;
  Subscription _changes;
  Gtk::DrawingArea _image;
  Gtk::Label _noPreview;
  Gtk::Box _actions{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button _copy;
  Gtk::Button _remove;
  Cairo::RefPtr<Cairo::Surface> _scaled;
  int _scaledWidth = 0;
  int _scaledHeight = 0;
  int _paints = 0;
};

}  // namespace pelmora
