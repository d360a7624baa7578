// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/editor/journal_photos.h"

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/models/base64.h"
#include "app/services/image_decoder.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/drawing.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/dialog_response.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr int kColumnWidth = 200;
constexpr int kPhotoHeight = 160;
constexpr int kPhotoRadius = 12;
// What a flat button adds around its content on both sides together.
constexpr int kButtonPadding = 16;
constexpr int kSpacing = 12;
constexpr double kDialogShare = 0.7;

// The picture of `content` at most maxDecodeWidth wide, then no taller than `height` device
// pixels (0: as decoded). Throws the decoder's Failure.
ObjectPtr<GdkPixbuf> decodePhoto(const std::string& content, int height) {
  const Bytes bytes = base64Decode(content);
  const std::optional<ImageFormat> format = ImageDecoder::detectFormat(bytes);
  if (!format) throw Failure::format("Invalid image");
  ObjectPtr<GdkPixbuf> picture =
      ImageDecoder::decode(bytes, *format, JournalPhoto::maxDecodeWidth, 0);
  const int width = gdk_pixbuf_get_width(picture.get());
  const int decoded = gdk_pixbuf_get_height(picture.get());
  if (height > 0 && decoded > height) {
    const int scaledWidth =
        std::max(1, static_cast<int>(std::lround(double(width) * height / decoded)));
    ObjectPtr<GdkPixbuf> scaled(
        gdk_pixbuf_scale_simple(picture.get(), scaledWidth, height, GDK_INTERP_BILINEAR));
    if (!scaled) throw Failure::format("Invalid image");
    return scaled;
  }
  return picture;
}

}  // namespace

JournalPhoto::JournalPhoto(const WindowLanguage& language, std::string content, int height,
                           int cornerRadius, int maxWidth)
    : _height(height), _cornerRadius(cornerRadius), _maxWidth(maxWidth) {
  _missing.set_text(language.tr("No preview available."));
  _missing.set_line_wrap(true);
  _missing.set_justify(Gtk::JUSTIFY_CENTER);
  _missing.get_style_context()->add_class("dim-label");
  hideFromScreenReaders(_canvas);
  add(_canvas, "picture");
  add(_missing, "missing");
  set_visible_child(_canvas);
  show_all_children();
  setContent(std::move(content));
}

void JournalPhoto::setContent(std::string content) {
  if (content == _content && (_decoding || _picture || _failed)) return;
  _content = std::move(content);
  _decoding = true;
  detach(_decode(_content, ++_generation));
}

Task<void> JournalPhoto::_decode(std::string content, std::uint64_t generation) {
  const LifetimeGuard::Token alive = _lifetime.token();
  const int height = _height * std::max(1, get_scale_factor());
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  auto decode = [content = std::move(content), height] { return decodePhoto(content, height); };
  std::string worker = "pelmora-photo";
  ObjectPtr<GdkPixbuf> picture;
  bool failed = false;
  try {
    picture = co_await runInWorker(std::move(decode), std::move(worker));
  } catch (const Failure&) {
    failed = true;
  }
  if (!alive || generation != _generation) co_return;  // gone, or newer content is decoding
  _decoding = false;
  _failed = failed;
  if (failed) {
    _picture.reset();
    set_visible_child(_missing);
  } else {
    _picture = std::move(picture);
    set_visible_child(_canvas);
  }
  _canvas.queue_resize();
}

bool JournalPhoto::Canvas::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  GdkPixbuf* picture = _owner._picture.get();
  if (!picture) return true;
  const double scale = std::max(1, get_scale_factor());
  const double width = gdk_pixbuf_get_width(picture) / scale;
  const double height = gdk_pixbuf_get_height(picture) / scale;
  const double spaceWidth = get_allocated_width();
  const double spaceHeight = get_allocated_height();
  const double fit = std::min({spaceWidth / width, spaceHeight / height, 1.0});
  const double shownWidth = width * fit;
  const double shownHeight = height * fit;
  const double x = (spaceWidth - shownWidth) / 2;
  const double y = (spaceHeight - shownHeight) / 2;
  roundedRectangle(cr, x, y, shownWidth, shownHeight, _owner._cornerRadius);
  cr->clip();
  cr->translate(x, y);
  cr->scale(fit / scale, fit / scale);
  gdk_cairo_set_source_pixbuf(cr->cobj(), picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
  cr->paint();
  return true;
}

Gtk::SizeRequestMode JournalPhoto::Canvas::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void JournalPhoto::Canvas::get_preferred_width_vfunc(int& minimum, int& natural) const {
  const GdkPixbuf* picture = _owner._picture.get();
  const int height = _owner._height;
  minimum = 1;
  natural = height;
  if (picture && gdk_pixbuf_get_height(picture) > 0) {
    natural = std::max(1, static_cast<int>(std::lround(double(gdk_pixbuf_get_width(picture)) *
                                                       height / gdk_pixbuf_get_height(picture))));
  }
  if (_owner._maxWidth > 0) natural = std::min(natural, _owner._maxWidth);
}

void JournalPhoto::Canvas::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = _owner._height;
}

JournalPhotos::JournalPhotos(const WindowLanguage& language, std::vector<std::string> hashes,
                             BlobLookup blobs, Remove remove)
    : _language(language), _blobs(std::move(blobs)), _remove(std::move(remove)) {
  set_selection_mode(Gtk::SELECTION_NONE);
  set_column_spacing(kSpacing);
  set_row_spacing(kSpacing);
  set_homogeneous(false);
  set_max_children_per_line(32);
  set_valign(Gtk::ALIGN_START);
  set_can_focus(false);
  const std::string photoLabel = _language.tr("Photo");
  const std::string removeLabel = _language.tr("Remove attachment");
  for (const std::string& hash : hashes) {
    const std::string* content = _blobs ? _blobs(hash) : nullptr;
    if (!content) continue;
    const std::string index = std::to_string(_shown.size());
    _shown.push_back(hash);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    column->set_size_request(kColumnWidth, -1);
    auto* open = Gtk::make_managed<Gtk::Button>();
    open->set_relief(Gtk::RELIEF_NONE);
    auto* photo = Gtk::make_managed<JournalPhoto>(_language, *content, kPhotoHeight, kPhotoRadius,
                                                  kColumnWidth - kButtonPadding);
    photo->set_size_request(kColumnWidth - kButtonPadding, kPhotoHeight);
    _photos.push_back(photo);
    open->add(*photo);
    nameControl(*open, "journal-photo-" + index, photoLabel);
    open->signal_clicked().connect([this, hash] { detach(_open(hash)); });
    column->pack_start(*open, false, false);
    if (_remove) {
      auto* removeButton = Gtk::make_managed<Gtk::Button>();
      removeButton->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
      removeButton->set_relief(Gtk::RELIEF_NONE);
      removeButton->set_halign(Gtk::ALIGN_CENTER);
      removeButton->set_tooltip_text(removeLabel);
      removeButton->get_style_context()->add_class("circular");
      if (auto* image = dynamic_cast<Gtk::Image*>(removeButton->get_image())) {
        hideFromScreenReaders(*image);
      }
      nameControl(*removeButton, "remove-photo-" + index, removeLabel);
      removeButton->signal_clicked().connect([this, hash] {
        // The owner usually rebuilds these photos from inside the call: copy what it needs first.
        Remove removePhoto = _remove;
        removePhoto(hash);
      });
      column->pack_start(*removeButton, false, false);
    }
    add(*column);
    if (Gtk::FlowBoxChild* child = get_child_at_index(static_cast<int>(_shown.size() - 1))) {
      child->set_can_focus(false);  // the buttons inside take the focus
    }
  }
  show_all_children();
}

Task<void> JournalPhotos::_open(std::string hash) {
  const LifetimeGuard::Token alive = _lifetime.token();
  const std::string* content = _blobs ? _blobs(hash) : nullptr;
  if (!content) co_return;
  int windowHeight = 800;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window) windowHeight = window->get_allocated_height();
  const int height = std::max(kPhotoHeight, static_cast<int>(windowHeight * kDialogShare));

  Gtk::Dialog dialog(_language.tr("Photo"), true);
  nameControl(dialog, "journal-photo-dialog", _language.tr("Photo"));
  if (window) dialog.set_transient_for(*window);
  dialog.get_style_context()->add_class("pelmora-app");
  if (const WindowContext* context = windowContextOf(*this)) {
    dialog.get_style_context()->add_class(context->styleClass());
  }
  JournalPhoto photo(_language, *content, height);
  photo.set_margin_start(12);
  photo.set_margin_end(12);
  photo.set_margin_top(12);
  dialog.get_content_area()->pack_start(photo, true, true);
  Gtk::Button* back = dialog.add_button(_language.tr("Back"), Gtk::RESPONSE_CLOSE);
  nameControl(*back, "journal-photo-back", _language.tr("Back"));
  dialog.set_default_response(Gtk::RESPONSE_CLOSE);
  dialog.show_all();
  co_await DialogResponse::wait(G_OBJECT(dialog.gobj()));
  dialog.hide();
  (void)alive;
}

}  // namespace pelmora
