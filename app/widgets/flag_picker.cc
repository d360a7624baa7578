// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/flag_picker.h"

#include <cairomm/surface.h>
#include <gdkmm/general.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>

#include "app/models/entry_flags.h"
#include "app/widgets/flag_mark.h"
#include "app/widgets/kit/control_name.h"

namespace pelmora {
namespace {

Glib::RefPtr<Gdk::Pixbuf> markPixbuf(std::optional<std::string_view> flag) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, FlagMark::size, FlagMark::size);
  if (flag) FlagMark::paint(Cairo::Context::create(surface), FlagMark::size, flagColor(*flag));
  return Gdk::Pixbuf::create(surface, 0, 0, FlagMark::size, FlagMark::size);
}

}  // namespace

FlagPicker::FlagPicker(const WindowLanguage& language, std::optional<std::string> flag,
                       Changed onChanged)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12),
      _model(Gtk::ListStore::create(_columns)),
      _label(language.tr("Flag")),
      _onChanged(std::move(onChanged)) {
  auto none = *_model->append();
  none[_columns.flag] = "";
  none[_columns.label] = language.tr("None");
  none[_columns.mark] = markPixbuf(std::nullopt);
  for (std::string_view name : kFlagNames) {
    auto row = *_model->append();
    row[_columns.flag] = Glib::ustring(name.data(), name.size());
    row[_columns.label] = language.tr(flagLabel(name));
    row[_columns.mark] = markPixbuf(name);
  }
  _selector.set_model(_model);
  auto* mark = Gtk::make_managed<Gtk::CellRendererPixbuf>();
  _selector.pack_start(*mark, false);
  _selector.add_attribute(*mark, "pixbuf", _columns.mark);
  auto* text = Gtk::make_managed<Gtk::CellRendererText>();
  text->property_xpad() = 6;
  _selector.pack_start(*text, true);
  _selector.add_attribute(*text, "text", _columns.label);

  _label.set_mnemonic_widget(_selector);
  _label.set_halign(Gtk::ALIGN_START);
  pack_start(_label, false, false);
  pack_start(_selector, false, false);
  setFlag(std::move(flag));
  _selector.signal_changed().connect(sigc::mem_fun(*this, &FlagPicker::_onSelected));
}

void FlagPicker::setFlag(std::optional<std::string> flag) {
  if (flag && !isFlagName(*flag)) flag.reset();
  _flag = std::move(flag);
  int index = 0;
  if (_flag) {
    for (std::size_t i = 0; i < kFlagNames.size(); ++i) {
      if (kFlagNames[i] == *_flag) index = static_cast<int>(i) + 1;
    }
  }
  _quiet = true;
  _selector.set_active(index);
  _quiet = false;
  _name();
}

void FlagPicker::_onSelected() {
  auto row = _selector.get_active();
  if (!row) return;
  const Glib::ustring chosen = (*row)[_columns.flag];
  _flag = chosen.empty() ? std::nullopt : std::optional<std::string>(chosen.raw());
  _name();
  if (!_quiet && _onChanged) _onChanged(_flag);
}

void FlagPicker::_name() {
  nameControl(_selector, "flag-" + _flag.value_or("none"), _label.get_text().raw());
}

}  // namespace pelmora
