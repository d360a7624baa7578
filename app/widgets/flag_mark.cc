// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/flag_mark.h"

#include "app/models/entry_flags.h"
#include "app/widgets/kit/control_name.h"

namespace pelmora {

FlagMark::FlagMark(const WindowLanguage& language, std::string flag) : _language(language) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  setFlag(std::move(flag));
}

void FlagMark::setFlag(std::string flag) {
  if (flag == _flag && !_flag.empty()) return;
  _flag = std::move(flag);
  const std::string label = _language.tr("Flag") + ": " + _language.tr(flagLabel(_flag));
  set_tooltip_text(label);
  setAccessibleName(*this, label);
  queue_draw();
}

void FlagMark::paint(const Cairo::RefPtr<Cairo::Context>& cr, double side, std::uint32_t argb) {
  cr->save();
  cr->set_source_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                      (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
  // The pole.
  cr->rectangle(side * 0.2, side * 0.1, side * 0.1, side * 0.8);
  cr->fill();
  // The cloth, with a notch at its free end.
  cr->move_to(side * 0.3, side * 0.14);
  cr->line_to(side * 0.84, side * 0.14);
  cr->line_to(side * 0.68, side * 0.34);
  cr->line_to(side * 0.84, side * 0.56);
  cr->line_to(side * 0.3, side * 0.56);
  cr->close_path();
  cr->fill();
  cr->restore();
}

bool FlagMark::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double side = std::min(get_allocated_width(), get_allocated_height());
  cr->translate((get_allocated_width() - side) / 2, (get_allocated_height() - side) / 2);
  paint(cr, side, flagColor(_flag));
  return true;
}

}  // namespace pelmora
