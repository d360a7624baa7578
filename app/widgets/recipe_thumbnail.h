// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

#include <memory>
#include <string>

#include "toolkit/task.h"

namespace pelmora {

// The 72 × 72 picture of a recipe in the home screen's preview: the picture cropped to fill the
// square with rounded corners, announced with the picture's name. The Base64 bytes are decoded
// on a worker whenever they change (decoded at 72 times the screen's scale in width); bytes that
// are not valid Base64 or not a picture show a broken-picture icon. Main thread only.
class RecipeThumbnail : public Gtk::DrawingArea {
 public:
  static constexpr int side = 72;
  static constexpr double cornerRadius = 8;
  enum class State { decoding, picture, broken };

  RecipeThumbnail(std::string base64, std::string name);
  ~RecipeThumbnail() override;

  void setPicture(std::string base64, std::string name);
  State state() const { return _state; }
  // The decoded picture; null unless state() is picture.
  Glib::RefPtr<Gdk::Pixbuf> picture() const { return _picture; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  struct Pending;
  static Task<void> _decodeFor(std::shared_ptr<Pending> pending, std::string base64, int width);
  void _decode(std::string base64, int width);
  void _showDecoded(Glib::RefPtr<Gdk::Pixbuf> picture);

  // Identifies the bytes shown without keeping a copy of a text of up to 11 MB per thumbnail.
  std::size_t _fingerprint = 0;
  std::string _name;
  State _state = State::decoding;
  Glib::RefPtr<Gdk::Pixbuf> _picture;
  std::shared_ptr<Pending> _pending;
};

}  // namespace pelmora
