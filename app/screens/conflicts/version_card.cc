// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/conflicts/version_card.h"

#include <atk/atk.h>
#include <gtkmm/image.h>

#include <pangomm/attrlist.h>
#include <algorithm>

#include "app/models/entry_flags.h"
#include "app/screens/conflicts/version_text.h"
#include "app/widgets/flag_mark.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/style_class.h"

namespace pelmora {
namespace {

constexpr const char* kSeparator = " \u00b7 ";

Pango::Attribute foreground(RgbColor color, std::size_t begin, std::size_t end) {
  Pango::Attribute attribute = Pango::Attribute::create_attr_foreground(
      color.red * 257, color.green * 257, color.blue * 257);
  attribute.set_start_index(static_cast<unsigned>(begin));
  attribute.set_end_index(static_cast<unsigned>(end));
  return attribute;
}

Pango::Attribute background(RgbColor color, std::size_t begin, std::size_t end) {
  Pango::Attribute attribute = Pango::Attribute::create_attr_background(
      color.red * 257, color.green * 257, color.blue * 257);
  attribute.set_start_index(static_cast<unsigned>(begin));
  attribute.set_end_index(static_cast<unsigned>(end));
  return attribute;
}

Gtk::Box& row(Gtk::Box& parent) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  parent.pack_start(*box, Gtk::PACK_SHRINK);
  return *box;
}

Gtk::Image& symbol(Gtk::Box& parent, const char* icon) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(18);
  image->set_valign(Gtk::ALIGN_START);
  parent.pack_start(*image, Gtk::PACK_SHRINK);
  return *image;
}

}  // namespace

VersionCard::VersionCard(const WindowLanguage& language, const std::string& id,
                         ConflictVersion version, std::function<void()> onUse)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      _id(id),
      _differs(language.tr("Differs from the other versions")),
      _version(std::move(version)),
      _onUse(std::move(onUse)) {
  nameControl(*this, id);
  get_style_context()->add_class("card");
  set_valign(Gtk::ALIGN_FILL);

  nameControl(_modified, id + "-modified");
  _modified.set_text(_version.modified);
  _modified.set_xalign(0);
  _modified.set_halign(Gtk::ALIGN_START);
  _modified.get_style_context()->add_class("dim-label");
  styleText(_modified, TextStyle::Small);
  pack_start(_modified, Gtk::PACK_SHRINK);

  if (_version.deleted) {
    _addLabel("-deleted", language.tr("Deleted"), TextStyle::Headline);
  } else if (_version.settings) {
    _text = std::make_unique<VersionText>(id + "-settings", language.tr("Shared settings"),
                                          _version.settingsJson, true);
    pack_start(*_text, Gtk::PACK_SHRINK);
  } else {
    _buildEntry(language);
  }

  // Everything above takes the card's height, so that the buttons of cards side by side line up.
  auto* filler = Gtk::make_managed<Gtk::Box>();
  pack_start(*filler, Gtk::PACK_EXPAND_WIDGET);
  const std::string use = language.tr("Use this version");
  nameControl(_use, "use-" + id, use);
  _use.set_label(use);
  _use.set_halign(Gtk::ALIGN_START);
  _use.set_margin_top(4);
  _use.signal_clicked().connect([this] {
    if (_onUse) _onUse();
  });
  pack_start(_use, Gtk::PACK_SHRINK);
  show_all_children();
  // The version's own copy of its texts is no longer needed once they are shown.
  _version.preview.clear();
  _version.settingsJson.clear();
}

VersionCard::~VersionCard() = default;

VersionCard::MarkedLabel VersionCard::_addLabel(const std::string& suffix, const std::string& text,
                                                TextStyle style, Gtk::Box* parent) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  nameControl(*label, _id + suffix);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  setContentText(*label, text);
  styleText(*label, style);
  if (parent) {
    parent->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  } else {
    pack_start(*label, Gtk::PACK_SHRINK);
  }
  return MarkedLabel{label, style, {{0, text.size()}}};
}

VersionCard::MarkedLabel VersionCard::_addField(const std::string& suffix, const std::string& name,
                                                const std::string& value) {
  const std::string prefix = name + ": ";
  MarkedLabel label = _addLabel(suffix, prefix + value, TextStyle::Body);
  label.lines = {{prefix.size(), prefix.size() + value.size()}};
  return label;
}

void VersionCard::_buildEntry(const WindowLanguage& language) {
  const ConflictVersion& v = _version;
  if (!v.title.empty()) _title = _addLabel("-title", v.title, TextStyle::Headline);
  if (!v.preview.empty()) {
    _text =
        std::make_unique<VersionText>(_id + "-preview", language.tr("Content"), v.preview, false);
    pack_start(*_text, Gtk::PACK_SHRINK);
  }

  // The section, the tags and the done mark on one line, each part with its own range.
  std::string meta = language.sectionLabel(v.section);
  _sectionRange = {0, meta.size()};
  for (std::size_t i = 0; i < v.tags.size(); ++i) {
    meta += i == 0 ? kSeparator : ", ";
    _tagRanges.emplace_back(meta.size(), meta.size() + v.tags[i].size());
    meta += v.tags[i];
  }
  if (v.done) {
    meta += kSeparator;
    _doneRange = {meta.size(), meta.size() + std::string_view("\u2713").size()};
    meta += "\u2713";
  }
  _meta = _addLabel("-meta", meta, TextStyle::Body);
  _meta.label->get_style_context()->add_class("dim-label");

  if (!v.store.empty()) _store = _addField("-store", language.tr("Store (optional)"), v.store);
  if (!v.subject.empty()) _subject = _addField("-subject", language.tr("Subject"), v.subject);
  if (v.recipe()) {
    Gtk::Box& favorite = row(*this);
    Gtk::Image& star = symbol(favorite, v.favorite ? "starred-symbolic" : "non-starred-symbolic");
    nameControl(star, _id + "-star",
                v.favorite ? language.tr("Favorite") : language.tr("Not a favorite"));
    _favorite = _addLabel("-favorite", language.tr("Favorite"), TextStyle::Body, &favorite);
    if (!v.yield.empty()) _servings = _addField("-servings", language.tr("Servings"), v.yield);
    _addLabel("-ingredients-heading", language.tr("Ingredients"), TextStyle::Label);
    if (!v.ingredients.empty()) {
      std::string lines;
      std::vector<Range> ranges;
      for (const std::string& ingredient : v.ingredients) {
        if (!lines.empty()) lines += '\n';
        lines += "\u2022 ";
        ranges.emplace_back(lines.size(), lines.size() + ingredient.size());
        lines += ingredient;
      }
      _ingredients = _addLabel("-ingredients", lines, TextStyle::Body);
      _ingredients.lines = std::move(ranges);
      _ingredients.label->set_selectable(true);
    }
    for (std::size_t i = 0; i < v.attachments.size(); ++i) {
      Gtk::Box& attachment = row(*this);
      hideFromScreenReaders(symbol(attachment, "mail-attachment-symbolic"));
      _attachments.push_back(_addLabel("-attachment-" + std::to_string(i), v.attachments[i].name,
                                       TextStyle::Body, &attachment));
    }
  }
  if (v.dueDate) _due = _addField("-due", language.tr("Due on"), *v.dueDate);
  if (v.codeLanguage) {
    _language = _addField("-language", language.tr("Language"), *v.codeLanguage);
  }
  if (v.flag) {
    Gtk::Box& flag = row(*this);
    auto* mark = Gtk::make_managed<FlagMark>(language, *v.flag);
    nameControl(*mark, _id + "-flag-mark");
    mark->set_valign(Gtk::ALIGN_CENTER);
    flag.pack_start(*mark, Gtk::PACK_SHRINK);
    _flag = _addLabel("-flag", language.tr(flagLabel(*v.flag)), TextStyle::Body, &flag);
  }
}

void VersionCard::_mark(const MarkedLabel& label, const TextMarks& marks,
                        const std::vector<Range>& whole, const PelmoraTheme& theme) {
  if (!label.label) return;
  styleText(*label.label, label.style);
  Pango::AttrList attributes = label.label->get_attributes();
  for (const ChangedLine& changed : marks) {
    if (changed.line >= label.lines.size()) break;
    const auto [begin, end] = label.lines[changed.line];
    Pango::Attribute line = background(theme.changedLine(), begin, end);
    attributes.insert(line);
    for (const ByteRange& range : changed.words) {
      if (begin + range.end > end) continue;
      Pango::Attribute word =
          background(theme.changedWord(), begin + range.begin, begin + range.end);
      attributes.insert(word);
    }
  }
  // A marked part of a secondary line is written in the full text colour, which keeps its
  // contrast on the marker.
  for (const auto& [begin, end] : whole) {
    Pango::Attribute word = background(theme.changedWord(), begin, end);
    attributes.insert(word);
    Pango::Attribute text = foreground(theme.text(), begin, end);
    attributes.insert(text);
  }
  label.label->set_attributes(attributes);
}

void VersionCard::setMarks(const VersionMarks& marks, const PelmoraTheme& theme) {
  _marks = marks;
  const auto wholeIf = [](const MarkedLabel& label, bool changed) {
    return changed && !label.lines.empty() ? std::vector<Range>{label.lines[0]}
                                           : std::vector<Range>{};
  };
  // Marked, the date is written in the full text colour rather than dimmed.
  setStyleClass(_modified, "version-change", marks.modified);
  setStyleClass(_modified, "dim-label", !marks.modified);
  _mark(_title, marks.title, {}, theme);
  // The marker is only seen; the selectable texts, which the keyboard reaches, also say so.
  const auto describe = [this](Gtk::Widget& control, bool marked) {
    atk_object_set_description(control.get_accessible()->gobj(), marked ? _differs.c_str() : "");
  };
  if (_text) {
    const TextMarks& textMarks = _version.settings ? marks.settings : marks.preview;
    _text->setMarks(textMarks, theme.changedLine(), theme.changedWord());
    describe(_text->control(), !textMarks.empty());
  }
  if (_ingredients.label) describe(*_ingredients.label, !marks.ingredients.empty());
  std::vector<Range> meta;
  if (marks.section) meta.push_back(_sectionRange);
  for (std::size_t tag : marks.tags) {
    if (tag < _tagRanges.size()) meta.push_back(_tagRanges[tag]);
  }
  if (marks.done && _doneRange.second > 0) meta.push_back(_doneRange);
  _mark(_meta, {}, meta, theme);
  _mark(_store, {}, wholeIf(_store, marks.store), theme);
  _mark(_subject, {}, wholeIf(_subject, marks.subject), theme);
  _mark(_favorite, {}, wholeIf(_favorite, marks.favorite), theme);
  _mark(_servings, {}, wholeIf(_servings, marks.yield), theme);
  _mark(_ingredients, marks.ingredients, {}, theme);
  for (std::size_t i = 0; i < _attachments.size(); ++i) {
    const bool changed =
        std::find(marks.attachments.begin(), marks.attachments.end(), i) != marks.attachments.end();
    _mark(_attachments[i], {}, wholeIf(_attachments[i], changed), theme);
  }
  _mark(_due, {}, wholeIf(_due, marks.dueDate), theme);
  _mark(_language, {}, wholeIf(_language, marks.codeLanguage), theme);
  _mark(_flag, {}, wholeIf(_flag, marks.flag), theme);
}

}  // namespace pelmora
