// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cairomm/context.h>
#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <string>

#include "app/config/window_language.h"

namespace pelmora {

// A 20-pixel flag symbol in the colour of one colour flag, with the tooltip and accessible name
// "Flag: <label>" in the window's language. Main thread only.
class FlagMark : public Gtk::DrawingArea {
 public:
  static constexpr int size = 20;

  FlagMark(const WindowLanguage& language, std::string flag);

  // Shows another flag (recycled list rows keep their mark).
  void setFlag(std::string flag);
  const std::string& flag() const { return _flag; }
  // Draws the flag symbol into a `side` × `side` square at the origin in `argb` (0xAARRGGBB).
  static void paint(const Cairo::RefPtr<Cairo::Context>& cr, double side, std::uint32_t argb);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  WindowLanguage _language;
  std::string _flag;
};

}  // namespace pelmora
