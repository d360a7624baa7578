// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/palette_dialog.h"

#include <gtkmm/window.h>

#include <algorithm>
#include <cctype>

#include "app/screens/settings/color_picker_dialog.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/style_class.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/dialog_response.h"

namespace pelmora {
namespace {

constexpr int kPresetSize = 48;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool sameColor(const std::string& a, std::string_view b) {
  return a.size() == b.size() && upper(a) == upper(std::string(b));
}

}  // namespace

PaletteDialog::PaletteDialog(Gtk::Widget& from, std::string mode, ValueMap colors)
    : Gtk::Dialog(
          mode == "dark" ? languageOf(from).tr("Dark") : languageOf(from).tr("Light · Mint"), true),
      _language(languageOf(from)),
      _mode(std::move(mode)),
      _colors(std::move(colors)) {
  const std::string title = get_title();
  nameControl(*this, "palette-dialog", title);
  set_default_size(width, 720);
  if (auto* window = dynamic_cast<Gtk::Window*>(from.get_toplevel())) set_transient_for(*window);
  auto style = get_style_context();
  style->add_class("pelmora-app");
  if (const WindowContext* context = windowContextOf(from)) _styleClass = context->styleClass();
  if (!_styleClass.empty()) style->add_class(_styleClass);

  _heading.set_text(title);
  _heading.set_xalign(0);
  styleText(_heading, TextStyle::Strong);
  _body.pack_start(_heading, Gtk::PACK_SHRINK);
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    Row& row = _rows[i];
    row.name = std::string(kPaletteNames[i]);
    row.label = paletteLabel(_language, row.name);
    _buildRow(row);
    _body.pack_start(row.box, Gtk::PACK_SHRINK);
    // The hint belongs to the text colour, right below it.
    if (row.name == "Text") {
      nameControl(_hint, "palette-contrast-hint");
      _hint.set_xalign(0);
      _hint.set_line_wrap(true);
      _hint.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      _hint.set_lines(6);
      _hint.set_ellipsize(Pango::ELLIPSIZE_END);
      _hint.set_max_width_chars(40);
      _hint.get_style_context()->add_class("palette-hint");
      styleText(_hint, TextStyle::Caption);
      _hint.set_no_show_all(true);
      row.box.pack_start(_hint, Gtk::PACK_SHRINK);
    }
  }
  _body.set_margin_start(16);
  _body.set_margin_end(16);
  _body.set_margin_top(24);
  _body.set_margin_bottom(12);
  _scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  _scroll.set_can_focus(false);
  _scroll.add(_body);
  _body.set_focus_vadjustment(_scroll.get_vadjustment());
  get_content_area()->pack_start(_scroll, Gtk::PACK_EXPAND_WIDGET);

  const std::string cancel = _language.tr("Cancel");
  nameControl(*add_button(cancel, Gtk::RESPONSE_CANCEL), "palette-cancel", cancel);
  const std::string resetLabel = _language.tr("Reset");
  nameControl(*add_button(resetLabel, resetResponse), "palette-reset", resetLabel);
  const std::string save = _language.tr("Save");
  Gtk::Button* saveButton = add_button(save, Gtk::RESPONSE_ACCEPT);
  nameControl(*saveButton, "palette-save", save);
  saveButton->get_style_context()->add_class("suggested-action");

  for (Row& row : _rows) {
    _updating = true;
    row.entry.set_text(paletteStart(_mode, row.name, _colors));
    _updating = false;
  }
  _redraw();
  show_all_children();
}

PaletteDialog::~PaletteDialog() = default;

void PaletteDialog::_buildRow(Row& row) {
  row.title.set_text(row.label);
  row.title.set_xalign(0);
  styleText(row.title, TextStyle::Label);
  row.box.pack_start(row.title, Gtk::PACK_SHRINK);

  row.prefix.set_text("#");
  row.prefix.get_style_context()->add_class("dim-label");
  hideFromScreenReaders(row.prefix);
  nameControl(row.entry, "palette-" + row.name, row.label);
  row.entry.set_max_length(6);
  row.entry.set_width_chars(8);
  row.entry.set_has_frame(false);
  row.entry.set_hexpand(true);
  row.entry.signal_changed().connect([this, &row] {
    if (_updating) return;
    row.checked = true;
    _redraw();
  });
  row.input.get_style_context()->add_class("filled-input");
  row.input.pack_start(row.prefix, Gtk::PACK_SHRINK);
  row.input.pack_start(row.entry, Gtk::PACK_EXPAND_WIDGET);
  row.line.pack_start(row.input, Gtk::PACK_EXPAND_WIDGET);

  const std::string tooltip = _language.tr("Choose color") + ": " + row.label;
  nameControl(row.pick, "pick-" + row.name, tooltip);
  row.pick.set_tooltip_text(tooltip);
  row.pick.set_valign(Gtk::ALIGN_CENTER);
  row.sample = std::make_unique<ColorSample>(paletteDefault(_mode, row.name, _colors), false);
  auto* symbol = Gtk::make_managed<Gtk::Image>();
  symbol->set_from_icon_name("color-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  hideFromScreenReaders(*symbol);
  row.pickContent.pack_start(*row.sample, Gtk::PACK_SHRINK);
  row.pickContent.pack_start(*symbol, Gtk::PACK_SHRINK);
  row.pick.add(row.pickContent);
  row.pick.signal_clicked().connect([this, &row] { detach(_pick(row)); });
  row.line.pack_start(row.pick, Gtk::PACK_SHRINK);
  row.box.pack_start(row.line, Gtk::PACK_SHRINK);

  nameControl(row.error, "palette-" + row.name + "-error");
  row.error.set_text(_language.tr("Enter six hex digits."));
  row.error.set_xalign(0);
  row.error.get_style_context()->add_class("error-text");
  styleText(row.error, TextStyle::Caption);
  row.error.set_no_show_all(true);
  row.box.pack_start(row.error, Gtk::PACK_SHRINK);

  row.presets.set_homogeneous(true);
  for (std::string_view preset : kPalettePresets) {
    const std::string hex(preset);
    auto* button = Gtk::make_managed<Gtk::Button>();
    const std::string name = "#" + hex;
    nameControl(*button, "preset-" + row.name + "-" + hex, name);
    button->set_tooltip_text(name);
    button->set_size_request(kPresetSize, kPresetSize);
    button->get_style_context()->add_class("flat");
    button->get_style_context()->add_class("swatch");
    auto* sample = Gtk::make_managed<ColorSample>(*RgbColor::parse(hex), false);
    button->add(*sample);
    button->signal_clicked().connect([this, &row, hex] {
      row.entry.set_text(hex);
      row.checked = true;
      _redraw();
    });
    row.presets.pack_start(*button, Gtk::PACK_SHRINK);
    row.presetSamples.emplace_back(hex, sample);
  }
  row.box.pack_start(row.presets, Gtk::PACK_SHRINK);
}

PaletteDialog::Row& PaletteDialog::_row(std::string_view name) {
  return *std::find_if(_rows.begin(), _rows.end(), [&](const Row& r) { return r.name == name; });
}

const PaletteDialog::Row& PaletteDialog::_row(std::string_view name) const {
  return *std::find_if(_rows.begin(), _rows.end(), [&](const Row& r) { return r.name == name; });
}

std::string PaletteDialog::field(std::string_view name) const {
  return _row(name).entry.get_text();
}

void PaletteDialog::setField(std::string_view name, const std::string& hex) {
  Row& row = _row(name);
  row.entry.set_text(hex);
  row.checked = true;
  _redraw();
}

RgbColor PaletteDialog::_shown(const Row& row) const {
  const std::optional<RgbColor> typed = RgbColor::parse(row.entry.get_text().raw());
  return typed ? *typed : paletteDefault(_mode, row.name, _colors);
}

std::optional<std::string> PaletteDialog::hint() const {
  return contrastHint(_language, field("Text"), field("Background"), field("Surface"));
}

void PaletteDialog::_redraw() {
  for (Row& row : _rows) {
    const std::string text = row.entry.get_text();
    const bool valid = RgbColor::parse(text).has_value();
    row.sample->set(_shown(row), false);
    row.error.set_visible(row.checked && !valid);
    setStyleClass(row.input, "invalid", row.checked && !valid);
    for (auto& [preset, sample] : row.presetSamples)
      sample->set(sample->color(), sameColor(text, preset));
  }
  const std::optional<std::string> text = hint();
  _hint.set_text(text.value_or(""));
  _hint.set_visible(text.has_value());
}

bool PaletteDialog::check() {
  bool valid = true;
  for (Row& row : _rows) {
    row.checked = true;
    valid = valid && RgbColor::parse(row.entry.get_text().raw()).has_value();
  }
  _redraw();
  return valid;
}

void PaletteDialog::reset() {
  const ValueMap builtIn;
  _updating = true;
  for (Row& row : _rows) {
    row.entry.set_text(paletteDefault(_mode, row.name, builtIn).hex());
    row.checked = false;
  }
  _updating = false;
  _redraw();
}

std::optional<ValueMap> PaletteDialog::answer() const {
  ValueMap answer;
  for (const Row& row : _rows) {
    const std::optional<RgbColor> color = RgbColor::parse(row.entry.get_text().raw());
    if (!color) return std::nullopt;
    answer.set(_mode + row.name, color->hex());
  }
  return answer;
}

Task<void> PaletteDialog::_pick(Row& row) {
  const LifetimeGuard::Token alive = _lifetime.token();
  const RgbColor start = _shown(row);
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  std::string title = row.label;
  WindowLanguage language = _language;
  std::string styleClass = _styleClass;
  const std::optional<RgbColor> chosen = co_await ColorPickerDialog::ask(
      *this, std::move(language), std::move(styleClass), start, std::move(title));
  if (!alive || !chosen) co_return;
  setField(row.name, chosen->hex());
}

Task<std::optional<ValueMap>> PaletteDialog::ask(Gtk::Widget& from, std::string mode,
                                                 ValueMap colors) {
  auto dialog = std::make_unique<PaletteDialog>(from, std::move(mode), std::move(colors));
  dialog->show();
  std::optional<ValueMap> answer;
  for (;;) {
    const int response = co_await DialogResponse::wait(G_OBJECT(dialog->gobj()));
    if (response == resetResponse) {
      dialog->reset();
      continue;
    }
    if (response != Gtk::RESPONSE_ACCEPT) break;
    if (!dialog->check()) continue;
    answer = dialog->answer();
    break;
  }
  co_return answer;
}

}  // namespace pelmora
