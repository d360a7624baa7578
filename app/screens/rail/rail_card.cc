// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/rail/rail_card.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>

#include "app/config/pelmora_theme.h"
#include "app/l10n/pelmora_strings.h"
#include "app/models/entry_flags.h"
#include "app/models/entry_helpers.h"
#include "app/models/shopping.h"
#include "app/screens/pelmora_app.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/drawing.h"
#include "app/widgets/kit/text_style.h"

namespace pelmora {
namespace {

// The preview shows two lines: a long body is cut before it reaches Pango, so that binding a
// card while scrolling never lays out a whole text.
constexpr std::size_t kPreviewBytes = 240;

std::string previewOf(std::string_view text) {
  if (text.size() <= kPreviewBytes) return std::string(text);
  std::size_t cut = kPreviewBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

// The first `lines` lines of `text`, with an ellipsis when more follow: a label limits wrapped
// lines, not the ones a line break starts.
std::string firstLines(const std::string& text, int lines) {
  std::size_t at = 0;
  for (int i = 0; i < lines; ++i) {
    at = text.find('\n', at);
    if (at == std::string::npos) return text;
    if (i + 1 < lines) ++at;
  }
  return text.substr(0, at) + " …";
}

std::uint32_t argbOf(RgbColor color) {
  return 0xFF000000u | (std::uint32_t{color.red} << 16) | (std::uint32_t{color.green} << 8) |
         color.blue;
}

}  // namespace

RailCard::RailCard(PelmoraApp& app)
    : Glib::ObjectBase("PelmoraRailCard"),
      _app(app),
      _due(app.language(), app.clock(),
           [&app](std::function<void(LifecycleState)> observer) {
             return app.observeLifecycle(std::move(observer));
           }),
      _flag(app.language(), "") {
  nameControl(*this, "rail-card");
  set_visible_window(false);
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  get_style_context()->add_class("card");
  get_style_context()->add_class("rail-card");
  set_size_request(-1, height);

  _row.set_margin_start(14);
  _row.set_margin_end(14);
  _row.set_margin_top(10);
  _row.set_margin_bottom(10);
  // Short entries sit in the middle of their card, which has the height of the longest.
  _row.set_valign(Gtk::ALIGN_CENTER);
  _icon.set_pixel_size(22);
  _icon.set_valign(Gtk::ALIGN_START);
  hideFromScreenReaders(_icon);
  _row.pack_start(_icon, false, false);

  for (Gtk::Label* label : {&_title, &_preview}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_lines(2);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_max_width_chars(1);
  }
  styleText(_title, TextStyle::Strong);
  styleText(_preview, TextStyle::Small);
  _preview.get_style_context()->add_class("dim-label");
  _column.pack_start(_title, false, false);
  _column.pack_start(_preview, false, false);
  nameControl(_due, "rail-card-due");
  _due.show_all();
  _due.set_no_show_all(true);
  _column.pack_start(_due, false, false);
  _row.pack_start(_column, true, true);

  nameControl(_flag, "rail-card-flag");
  _star.set_pixel_size(18);
  for (Gtk::Widget* mark : std::initializer_list<Gtk::Widget*>{&_flag, &_star}) {
    mark->set_no_show_all(true);
    mark->set_valign(Gtk::ALIGN_START);
    _row.pack_start(*mark, false, false);
  }
  add(_row);
  _row.show_all();
}

void RailCard::bind(const HomeEntry& entry) {
  const ValueMap& data = entry.data();
  const WindowLanguage& language = _app.language();
  std::string section = textField(data, "section");
  if (section.empty()) section = "note";
  if (entry.shown != _shown) {
    _shown = entry.shown;
    queue_draw();
  }
  _icon.set_from_icon_name(std::string(PelmoraStrings::sectionIconName(section)),
                           Gtk::ICON_SIZE_BUTTON);
  _icon.set_pixel_size(22);

  const std::string& title = textField(data, "title");
  _titleText = title.empty() ? language.tr("Deletion conflict") : title;
  setContentText(_title, previewOf(_titleText));
  setAccessibleName(*this, _titleText);
  const std::string& due = textField(data, "dueDate");
  const bool dueShown = (section == "task" || section == "homework") && !due.empty();
  if (dueShown) _due.set(due, flagField(data, "done"));
  _due.set_visible(dueShown);
  // One line less beside a due badge, so that every card keeps its height.
  const int lines = dueShown ? 1 : 2;
  const std::string preview = firstLines(
      section == "shopping" ? shoppingPreview(data) : previewOf(textField(data, "body")), lines);
  _preview.set_lines(lines);
  setContentText(_preview, preview);
  _preview.set_visible(!preview.empty());

  const bool recipe = section == "recipe";
  if (recipe) {
    const bool favorite = flagField(data, "favorite");
    _star.set_from_icon_name(favorite ? "starred-symbolic" : "non-starred-symbolic",
                             Gtk::ICON_SIZE_BUTTON);
    _star.set_pixel_size(18);
    nameControl(_star, "rail-card-favorite",
                favorite ? language.tr("Favorite") : language.tr("Not a favorite"));
  }
  _star.set_visible(recipe);
  const std::string& flag = textField(data, "flag");
  const bool flagShown = !recipe && !flag.empty() && section != "shopping" && section != "homework";
  if (flagShown) _flag.setFlag(flag);
  _flag.set_visible(flagShown);
}

bool RailCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto style = get_style_context();
  const double width = get_allocated_width();
  const double h = get_allocated_height();
  style->render_background(cr, 0, 0, width, h);
  const std::optional<std::uint32_t> tint =
      _shown ? entryCardColor(_shown->data().asMap(), std::nullopt, argbOf(_app.theme().surface()))
             : std::nullopt;
  if (tint) {
    const std::uint32_t argb = *tint;
    cr->save();
    roundedRectangle(cr, 1, 1, width - 2, h - 2, PelmoraTheme::cardRadius / 2.0);
    cr->set_source_rgb(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                       (argb & 0xFF) / 255.0);
    cr->fill();
    cr->restore();
  }
  style->render_frame(cr, 0, 0, width, h);
  drawFocusRing(*this, cr, width, h, PelmoraTheme::cardRadius / 2.0 - 2);
  return Gtk::EventBox::on_draw(cr);
}

bool RailCard::on_button_press_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  _pressed = true;
  grab_focus();
  return true;
}

bool RailCard::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || !_pressed) return false;
  _pressed = false;
  if (event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() &&
      event->y < get_allocated_height()) {
    press();
  }
  return true;
}

bool RailCard::on_key_press_event(GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      press();
      return true;
    default:
      return Gtk::EventBox::on_key_press_event(event);
  }
}

}  // namespace pelmora
