// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/recipe_thumbnail.h"

#include <gdkmm/general.h>
#include <gtkmm/icontheme.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <numbers>

#include "app/models/base64.h"
#include "app/services/image_decoder.h"
#include "app/widgets/kit/control_name.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {

// One decode in flight. The thumbnail drops its link when it changes its bytes or goes away,
// so a late result lands nowhere.
struct RecipeThumbnail::Pending {
  RecipeThumbnail* owner;
  std::size_t fingerprint;
  int width;
};

namespace {

// Pictures decoded lately, newest first, by the fingerprint of their bytes and their width: the
// home screen recycles its cards while scrolling, and a picture that comes back into view is
// shown at once instead of being decoded again. Main thread only.
struct RecentPicture {
  std::size_t fingerprint;
  int width;
  Glib::RefPtr<Gdk::Pixbuf> picture;
};
constexpr std::size_t kRecentPictures = 64;

std::list<RecentPicture>& recentPictures() {
  static std::list<RecentPicture> pictures;
  return pictures;
}

Glib::RefPtr<Gdk::Pixbuf> recentPicture(std::size_t fingerprint, int width) {
  auto& pictures = recentPictures();
  for (auto it = pictures.begin(); it != pictures.end(); ++it) {
    if (it->fingerprint == fingerprint && it->width == width) {
      pictures.splice(pictures.begin(), pictures, it);
      return it->picture;
    }
  }
  return {};
}

void rememberPicture(std::size_t fingerprint, int width, Glib::RefPtr<Gdk::Pixbuf> picture) {
  auto& pictures = recentPictures();
  pictures.push_front({fingerprint, width, std::move(picture)});
  if (pictures.size() > kRecentPictures) pictures.pop_back();
}

// The decoded picture, or null when the text or the bytes are not a picture.
ObjectPtr<GdkPixbuf> decodePicture(const std::string& base64, int width) {
  try {
    const Bytes bytes = base64Decode(base64);
    const auto format = ImageDecoder::detectFormat(bytes);
    if (!format) return nullptr;
    return ImageDecoder::decode(bytes, *format, width, 0);
  } catch (const Failure&) {
    return nullptr;
  }
}

}  // namespace

Task<void> RecipeThumbnail::_decodeFor(std::shared_ptr<Pending> pending, std::string base64,
                                       int width) {
  // GdkPixbuf is a plain GObject without thread affinity; the worker hands over its only
  // reference.
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  auto decode = [base64 = std::move(base64), width] {
    return std::shared_ptr<GdkPixbuf>(decodePicture(base64, width));
  };
  std::string workerName = "thumbnail";
  auto decoded = co_await runInWorker(std::move(decode), std::move(workerName));
  Glib::RefPtr<Gdk::Pixbuf> picture =
      decoded ? Glib::wrap(decoded.get(), true) : Glib::RefPtr<Gdk::Pixbuf>();
  if (picture) rememberPicture(pending->fingerprint, pending->width, picture);
  if (pending->owner) pending->owner->_showDecoded(std::move(picture));
}

RecipeThumbnail::RecipeThumbnail(std::string base64, std::string name) {
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  setPicture(std::move(base64), std::move(name));
}

RecipeThumbnail::~RecipeThumbnail() {
  if (_pending) _pending->owner = nullptr;
}

void RecipeThumbnail::setPicture(std::string base64, std::string name) {
  _name = std::move(name);
  setAccessibleName(*this, _name);
  set_tooltip_text(_name);
  const std::size_t fingerprint = std::hash<std::string>{}(base64);
  if (fingerprint == _fingerprint && _state != State::decoding) return;
  _fingerprint = fingerprint;
  if (_pending) _pending->owner = nullptr;
  const int width = static_cast<int>(std::ceil(side * std::max(1, get_scale_factor())));
  if (auto picture = recentPicture(fingerprint, width)) {
    _showDecoded(std::move(picture));
    return;
  }
  _decode(std::move(base64), width);
}

void RecipeThumbnail::_decode(std::string base64, int width) {
  _pending = std::make_shared<Pending>(Pending{this, _fingerprint, width});
  _state = State::decoding;
  _picture.reset();
  queue_draw();
  detach(_decodeFor(_pending, std::move(base64), width));
}

void RecipeThumbnail::_showDecoded(Glib::RefPtr<Gdk::Pixbuf> picture) {
  _pending.reset();
  _picture = std::move(picture);
  _state = _picture ? State::picture : State::broken;
  queue_draw();
}

bool RecipeThumbnail::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = side;
  const double height = side;
  if (_state == State::picture && _picture) {
    const double r = cornerRadius;
    cr->begin_new_sub_path();
    cr->arc(width - r, r, r, -std::numbers::pi / 2, 0);
    cr->arc(width - r, height - r, r, 0, std::numbers::pi / 2);
    cr->arc(r, height - r, r, std::numbers::pi / 2, std::numbers::pi);
    cr->arc(r, r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cr->close_path();
    cr->clip();
    // Cover the square: scale by the larger ratio and centre what sticks out.
    const double scale = std::max(width / _picture->get_width(), height / _picture->get_height());
    cr->translate((width - _picture->get_width() * scale) / 2,
                  (height - _picture->get_height() * scale) / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, _picture, 0, 0);
    cr->paint();
    return true;
  }
  if (_state != State::broken) return true;
  auto style = get_style_context();
  const Gdk::RGBA color = style->get_color(style->get_state());
  try {
    auto info = Gtk::IconTheme::get_for_screen(get_screen())
                    ->lookup_icon("image-missing-symbolic", 32, Gtk::ICON_LOOKUP_FORCE_SIZE);
    if (!info) return true;
    bool symbolic = false;
    auto icon = info.load_symbolic(color, color, color, color, symbolic);
    Gdk::Cairo::set_source_pixbuf(cr, icon, (width - icon->get_width()) / 2,
                                  (height - icon->get_height()) / 2);
    cr->paint();
  } catch (const Glib::Error&) {
    // Without an icon theme the square stays empty.
  }
  return true;
}

}  // namespace pelmora
