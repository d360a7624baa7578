// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/document/document_tile.h"

#include <gdk/gdk.h>
#include <gtkmm/image.h>

#include <algorithm>

#include "app/models/base64.h"
#include "app/services/image_decoder.h"
#include "app/widgets/kit/control_name.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr int kDecodeWidth = 720;
constexpr int kPictureHeight = 150;
constexpr int kParallelDecodes = 2;

}  // namespace

std::shared_ptr<DocumentImageCache::Picture> DocumentImageCache::acquire(const std::string& hash) {
  auto found = _pictures.find(hash);
  if (found != _pictures.end()) {
    if (auto held = found->second.lock()) return held;
  }
  auto picture = std::make_shared<Picture>();
  _pictures[hash] = picture;
  _start(hash, picture);
  return picture;
}

void DocumentImageCache::refreshMissing(const std::string& hash) {
  auto found = _pictures.find(hash);
  if (found == _pictures.end()) return;
  auto held = found->second.lock();
  if (!held) {
    _pictures.erase(found);
    return;
  }
  if (held->state != Picture::State::Missing) return;
  held->state = Picture::State::Pending;
  held->changed.notify();
  _start(hash, held);
}

void DocumentImageCache::_start(const std::string& hash, const std::shared_ptr<Picture>& picture) {
  _queue.emplace_back(hash, picture);
  _pump();
}

void DocumentImageCache::_pump() {
  while (_running < kParallelDecodes && !_queue.empty()) {
    auto [hash, weak] = std::move(_queue.front());
    _queue.pop_front();
    if (weak.expired()) continue;
    std::shared_ptr<const std::string> content = _source(hash);
    if (!content) {
      const auto picture = weak.lock();
      picture->state = Picture::State::Missing;
      picture->changed.notify();
      continue;
    }
    ++_running;
    ++_decodes;
    detach(_decode(std::move(hash), std::move(weak), std::move(content)));
  }
}

Task<void> DocumentImageCache::_decode(std::string hash, std::weak_ptr<Picture> picture,
                                       std::shared_ptr<const std::string> content) {
  const LifetimeGuard::Token alive = _lifetime.token();
  ObjectPtr<GdkPixbuf> pixbuf;
  bool failed = false;
  try {
    auto decode = [content = std::move(content)] {
      const Bytes bytes = base64Decode(*content);
      const std::optional<ImageFormat> format = ImageDecoder::detectFormat(bytes);
      if (!format) throw Failure::format("Invalid image");
      return ImageDecoder::decode(bytes, *format, kDecodeWidth, 0);
    };
    std::string name = "pelmora-picture";
    pixbuf = co_await runInWorker(std::move(decode), std::move(name));
  } catch (const std::exception&) {
    // Damaged content: the tile says that it has no preview.
    failed = true;
  }
  if (!alive) co_return;
  --_running;
  if (auto held = picture.lock()) {
    held->state = failed || !pixbuf ? Picture::State::Failed : Picture::State::Ready;
    held->pixbuf = std::move(pixbuf);
    held->changed.notify();
  }
  (void)hash;
  _pump();
}

DocumentTile::DocumentTile(const WindowLanguage& language,
                           std::shared_ptr<DocumentImageCache::Picture> picture,
                           std::function<void()> copy, std::function<void()> remove)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), _picture(std::move(picture)) {
  get_style_context()->add_class("document-tile");
  _image.set_size_request(-1, kPictureHeight);
  _image.signal_draw().connect(sigc::mem_fun(*this, &DocumentTile::_draw), false);
  _noPreview.set_text(language.tr("No preview available."));
  _noPreview.set_line_wrap(true);
  _noPreview.set_justify(Gtk::JUSTIFY_CENTER);
  _noPreview.set_size_request(-1, kPictureHeight);
  _noPreview.get_style_context()->add_class("dim-label");
  pack_start(_image, false, false);
  pack_start(_noPreview, false, false);

  struct Action {
    Gtk::Button& button;
    const char* id;
    const char* icon;
    std::string name;
  };
  for (const Action& action :
       {Action{_copy, "document-copy-image", "edit-copy-symbolic", language.tr("Copy image")},
        Action{_remove, "document-remove-image", "user-trash-symbolic",
               language.tr("Remove attachment")}}) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(action.icon, Gtk::ICON_SIZE_BUTTON);
    hideFromScreenReaders(*icon);
    action.button.add(*icon);
    action.button.set_tooltip_text(action.name);
    action.button.get_style_context()->add_class("flat");
    action.button.get_style_context()->add_class("circular");
    nameControl(action.button, action.id, action.name);
    _actions.pack_start(action.button, false, false);
  }
  _copy.signal_clicked().connect(std::move(copy));
  _remove.signal_clicked().connect(std::move(remove));
  _actions.set_halign(Gtk::ALIGN_CENTER);
  pack_start(_actions, false, false);
  show_all_children();
  _changes = _picture->changed.add([this] {
    _scaled.clear();
    _show();
  });
  _show();
  setImageWidth(200);
}

void DocumentTile::setImageWidth(int width) {
  set_size_request(width + 8, -1);
  _noPreview.set_max_width_chars(std::max(8, width / 8));
}

void DocumentTile::setActionsEnabled(bool enabled) {
  _copy.set_sensitive(enabled);
  _remove.set_sensitive(enabled);
}

void DocumentTile::_show() {
  using State = DocumentImageCache::Picture::State;
  const bool failed = _picture->state == State::Failed || _picture->state == State::Missing;
  _image.set_visible(!failed);
  _noPreview.set_visible(failed);
  _image.queue_draw();
}

bool DocumentTile::_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  ++_paints;
  const int width = _image.get_allocated_width();
  const int height = _image.get_allocated_height();
  GdkPixbuf* pixbuf = _picture->pixbuf.get();
  if (!pixbuf || width <= 0 || height <= 0) {
    // Still decoding: a quiet placeholder of the picture's place.
    auto style = get_style_context();
    const Gdk::RGBA colour = style->get_color(style->get_state());
    cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), 0.08);
    cr->rectangle(0, 0, width, height);
    cr->fill();
    return true;
  }
  const int pw = gdk_pixbuf_get_width(pixbuf);
  const int ph = gdk_pixbuf_get_height(pixbuf);
  const double scale = std::min(static_cast<double>(width) / pw, static_cast<double>(height) / ph);
  const int sw = std::max(1, static_cast<int>(pw * scale));
  const int sh = std::max(1, static_cast<int>(ph * scale));
  const int factor = std::max(1, get_scale_factor());
  if (!_scaled || _scaledWidth != sw || _scaledHeight != sh) {
    ObjectPtr<GdkPixbuf> fitted(
        gdk_pixbuf_scale_simple(pixbuf, sw * factor, sh * factor, GDK_INTERP_BILINEAR));
    if (!fitted) return true;
    cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(
        fitted.get(), factor, get_window() ? get_window()->gobj() : nullptr);
    _scaled = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(surface, true));
    _scaledWidth = sw;
    _scaledHeight = sh;
  }
  cr->set_source(_scaled, (width - sw) / 2.0, (height - sh) / 2.0);
  cr->paint();
  return true;
}

}  // namespace pelmora
