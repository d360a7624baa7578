// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/home/entry_card.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <glib.h>

#include <algorithm>
#include <cmath>

#include "app/config/pelmora_theme.h"
#include "app/l10n/pelmora_strings.h"
#include "app/models/calendar_date.h"
#include "app/models/entry_flags.h"
#include "app/models/entry_helpers.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "app/widgets/compact_date.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/drawing.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/recipe_thumbnail.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

constexpr int kPadding = 16;
// A body is cut to this many lines and bytes before it reaches Pango: the card shows four lines
// at most, and laying out a long text on every bind would make scrolling stutter.
constexpr std::size_t kPreviewLines = 4;
constexpr std::size_t kPreviewBytes = 480;

const ValueList* listOf(const ValueMap& data, std::string_view key) {
  const Value* value = data.find(key);
  return value ? value->ifList() : nullptr;
}

// The length of the longest prefix of `text` no longer than `limit` bytes that does not end
// inside a UTF-8 sequence.
std::size_t utf8Cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// The first lines of `text`, as many as the card can show; a text cut within those lines ends
// in an ellipsis.
std::string previewText(std::string_view text) {
  std::string_view shown = text.substr(0, utf8Cut(text, kPreviewBytes));
  std::size_t lines = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\n' && ++lines == kPreviewLines) return std::string(shown.substr(0, i));
  }
  return shown.size() < text.size() ? std::string(shown) + "…" : std::string(shown);
}

// One line of a list: line breaks inside an item would push the rows below out of the card.
std::string oneLine(std::string_view text) {
  std::string line(text.substr(0, utf8Cut(text, kPreviewBytes)));
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  return line;
}

struct DateTimeUnref {
  void operator()(GDateTime* time) const { g_date_time_unref(time); }
};

// The local day of a stored date-time ("modifiedUtc"), or of a plain calendar date.
std::optional<std::chrono::year_month_day> localDayOf(const std::string& text) {
  if (auto day = parseCalendarDate(Value(text))) return day;
  std::unique_ptr<GDateTime, DateTimeUnref> utc(
      g_date_time_new_from_iso8601(text.c_str(), nullptr));
  if (!utc) return std::nullopt;
  std::unique_ptr<GDateTime, DateTimeUnref> local(g_date_time_to_local(utc.get()));
  if (!local) return std::nullopt;
  return std::chrono::year_month_day{
      std::chrono::year{g_date_time_get_year(local.get())},
      std::chrono::month{static_cast<unsigned>(g_date_time_get_month(local.get()))},
      std::chrono::day{static_cast<unsigned>(g_date_time_get_day_of_month(local.get()))}};
}

void setUpLine(Gtk::Label& label) {
  label.set_xalign(0);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_single_line_mode(true);
  label.set_no_show_all(true);
}

std::uint32_t argbOf(RgbColor color) {
  return 0xFF000000u | (std::uint32_t{color.red} << 16) | (std::uint32_t{color.green} << 8) |
         color.blue;
}

// Stores the idea's new state; a refusal or failure puts the box back as long as the card still
// shows the same revision (the controller's `error` tells the user why).
Task<void> storeIdeaDone(NotesController& controller, std::string key, std::string revision,
                         bool done, std::function<void(bool stored)> finished) {
  const bool stored = co_await controller.setIdeaDone(std::move(key), std::move(revision), done);
  finished(stored);
}

}  // namespace

EntryCard::EntryCard(PelmoraApp& app)
    : Glib::ObjectBase("PelmoraEntryCard"),
      _app(app),
      _flag(app.language(), ""),
      _due(app.language(), app.clock(), [&app](std::function<void(LifecycleState)> observer) {
        return app.observeLifecycle(std::move(observer));
      }) {
  nameControl(*this, "entry-card");
  set_visible_window(false);
  set_can_focus(true);
  set_focus_on_click(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK |
             Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  get_style_context()->add_class("card");
  get_style_context()->add_class("entry-card");

  _column.set_margin_top(kPadding);
  _column.set_margin_bottom(kPadding);
  _column.set_margin_start(kPadding + 2);
  _column.set_margin_end(kPadding + 2);
  add(_column);

  _buildHeader();
  nameControl(_title, "entry-card-title");
  _title.set_xalign(0);
  _title.set_line_wrap(true);
  _title.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  _title.set_lines(2);
  _title.set_ellipsize(Pango::ELLIPSIZE_END);
  _column.pack_start(_title, false, false);
  _buildPreview();

  nameControl(_due, "entry-card-due");
  // Its icon and text stay shown; bind shows or hides the badge as a whole.
  _due.show_all();
  _due.set_no_show_all(true);
  _column.pack_start(_due, false, false);
  nameControl(_codeLine, "entry-card-code");
  setUpLine(_codeLine);
  _codeLine.get_style_context()->add_class("dim-label");
  styleText(_codeLine, TextStyle::SmallLabel);
  _column.pack_start(_codeLine, false, false);
  nameControl(_footer, "entry-card-footer");
  setUpLine(_footer);
  _footer.get_style_context()->add_class("dim-label");
  styleText(_footer, TextStyle::Small);
  _column.pack_start(_footer, false, false);
  _column.show_all();
}

EntryCard::~EntryCard() = default;

int EntryCard::cardHeight(double textScale) {
  return static_cast<int>(std::lround((16 * textScale - 16) * 8 + 330));
}

void EntryCard::_buildHeader() {
  _sectionIcon.set_pixel_size(18);
  // The section's name stands beside it.
  hideFromScreenReaders(_sectionIcon);
  _header.pack_start(_sectionIcon, false, false);
  _sectionLabel.set_xalign(0);
  _sectionLabel.set_ellipsize(Pango::ELLIPSIZE_END);
  _sectionLabel.get_style_context()->add_class("dim-label");
  styleText(_sectionLabel, TextStyle::SmallLabel);
  _header.pack_start(_sectionLabel, true, true);

  _conflictIcon.set_from_icon_name("view-dual-symbolic", Gtk::ICON_SIZE_BUTTON);
  _conflictIcon.set_pixel_size(18);
  const WindowLanguage& language = _app.language();
  nameControl(_conflictIcon, "entry-card-conflict", language.tr("Conflict"));
  _favoriteIcon.set_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_BUTTON);
  _favoriteIcon.set_pixel_size(18);
  nameControl(_favoriteIcon, "entry-card-favorite", language.tr("Favorite"));
  nameControl(_flag, "entry-card-flag");
  const std::string implemented = language.tr("Idea implemented");
  nameControl(_ideaDone, "idea-done", implemented);
  _ideaDone.set_label(implemented);
  // In a narrow column the box's text gives way before the section label does, and the tooltip
  // still tells the whole text.
  if (auto* text = dynamic_cast<Gtk::Label*>(_ideaDone.get_child())) {
    text->set_ellipsize(Pango::ELLIPSIZE_END);
  }
  _ideaDone.set_tooltip_text(implemented);
  _ideaDone.set_focus_on_click(false);
  _ideaDone.signal_toggled().connect([this] { _onIdeaToggled(); });
  _doneIcon.set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON);
  _doneIcon.set_pixel_size(18);
  nameControl(_doneIcon, "entry-card-done", language.tr("Completed"));
  for (Gtk::Widget* mark : std::initializer_list<Gtk::Widget*>{
           &_conflictIcon, &_flag, &_favoriteIcon, &_ideaDone, &_doneIcon}) {
    mark->set_no_show_all(true);
    mark->set_valign(Gtk::ALIGN_CENTER);
    _header.pack_start(*mark, false, false);
  }
  // As tall as the idea check box, so that titles line up across cards of every section.
  _header.set_size_request(-1, 26);
  _column.pack_start(_header, false, false);
}

void EntryCard::_buildPreview() {
  nameControl(_preview, "entry-card-preview");
  _preview.set_vexpand(true);
  nameControl(_subject, "entry-card-subject");
  setUpLine(_subject);
  styleText(_subject, TextStyle::Strong);
  _preview.pack_start(_subject, false, false);

  nameControl(_store, "entry-card-store");
  setUpLine(_store);
  styleText(_store, TextStyle::Label);
  _previewText.pack_start(_store, false, false);
  nameControl(_allChecked, "entry-card-all-checked");
  setUpLine(_allChecked);
  _allChecked.set_text(_app.language().tr("Everything checked"));
  _previewText.pack_start(_allChecked, false, false);
  for (Gtk::Label& item : _items) {
    setUpLine(item);
    nameControl(item, "entry-card-item");
    _previewText.pack_start(item, false, false);
  }
  nameControl(_more, "entry-card-more");
  setUpLine(_more);
  _more.get_style_context()->add_class("dim-label");
  _previewText.pack_start(_more, false, false);
  nameControl(_body, "entry-card-body");
  _body.set_xalign(0);
  _body.set_yalign(0);
  _body.set_line_wrap(true);
  _body.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  _body.set_lines(static_cast<int>(kPreviewLines));
  _body.set_ellipsize(Pango::ELLIPSIZE_END);
  _body.set_no_show_all(true);
  _previewText.pack_start(_body, false, false);
  _previewRow.pack_start(_previewText, true, true);
  _preview.pack_start(_previewRow, false, false);

  nameControl(_ingredients, "entry-card-ingredients");
  setUpLine(_ingredients);
  _ingredients.get_style_context()->add_class("dim-label");
  _preview.pack_start(_ingredients, false, false);
  _column.pack_start(_preview, true, true);
}

void EntryCard::bind(const HomeEntry& entry, const Notebook& notebook) {
  const ValueMap& data = entry.data();
  const std::string& section = textField(data, "section");
  _key = entry.key();
  _revisionId = entry.revision->id();
  _conflicted = entry.conflicted;

  if (entry.shown != _shown) {
    _shown = entry.shown;
    queue_draw();
  }

  _bindHeader(data, section);
  const bool done = flagField(data, "done");
  const std::string& title = textField(data, "title");
  const std::string shownTitle = section == "diary" ? _app.language().tr("Protected diary")
                                 : title.empty()    ? _app.language().tr("Untitled")
                                                    : oneLine(title);
  setContentText(_title, shownTitle);
  styleText(_title, TextStyle::CardTitle, done ? TextMark::StruckThrough : TextMark::None);
  setAccessibleName(*this, shownTitle);

  _bindPreview(data, section, notebook);
  _bindDetails(data, section);
}

void EntryCard::_bindHeader(const ValueMap& data, const std::string& section) {
  _sectionIcon.set_from_icon_name(std::string(PelmoraStrings::sectionIconName(section)),
                                  Gtk::ICON_SIZE_BUTTON);
  _sectionIcon.set_pixel_size(18);
  _sectionLabel.set_text(_app.language().sectionLabel(section));
  _conflictIcon.set_visible(_conflicted);

  const std::string& flag = textField(data, "flag");
  const bool flagShown =
      !flag.empty() && section != "shopping" && section != "recipe" && section != "homework";
  if (flagShown) _flag.setFlag(flag);
  _flag.set_visible(flagShown);
  _favoriteIcon.set_visible(section == "recipe" && flagField(data, "favorite"));

  const bool done = flagField(data, "done");
  _binding = true;
  _ideaDone.set_active(done);
  _binding = false;
  _ideaDone.set_visible(section == "idea");
  _updateIdeaSensitivity();
  _doneIcon.set_visible(section != "idea" && done);
  _describe(section);
}

// A screen reader says the card's title as its name; what the header shows follows as its
// description, since the marks inside a button are not read out.
void EntryCard::_describe(const std::string& section) {
  std::string description = _app.language().sectionLabel(section);
  for (Gtk::Widget* mark :
       std::initializer_list<Gtk::Widget*>{&_conflictIcon, &_flag, &_favoriteIcon, &_doneIcon}) {
    if (!mark->get_visible()) continue;
    const char* name = atk_object_get_name(mark->get_accessible()->gobj());
    if (name && *name) description += std::string(", ") + name;
  }
  atk_object_set_description(get_accessible()->gobj(), description.c_str());
}

void EntryCard::_bindPreview(const ValueMap& data, const std::string& section,
                             const Notebook& notebook) {
  const std::string& subject = textField(data, "subject");
  const bool subjectShown = section == "homework" && !subject.empty();
  if (subjectShown) _subject.set_text(oneLine(subject));
  _subject.set_visible(subjectShown);

  if (section == "shopping" || section == "packing") {
    _bindListPreview(data);
  } else {
    for (Gtk::Widget* row : std::initializer_list<Gtk::Widget*>{&_store, &_allChecked, &_more}) {
      row->hide();
    }
    for (Gtk::Label& item : _items) item.hide();
    _bindTextPreview(data, section);
  }

  if (section == "diary") {
    // Nothing of a diary is readable on its card, not even a picture.
    _ingredients.set_visible(false);
    if (_thumbnail) _thumbnail->hide();
    return;
  }
  _bindThumbnail(data, notebook);
  const ValueList* ingredients = listOf(data, "recipeIngredients");
  const bool ingredientsShown = section == "recipe" && ingredients && !ingredients->empty();
  if (ingredientsShown) {
    _ingredients.set_text(
        _app.language().trn("{count} ingredient", "{count} ingredients", ingredients->size()));
  }
  _ingredients.set_visible(ingredientsShown);
}

void EntryCard::_bindListPreview(const ValueMap& data) {
  _body.hide();
  const std::string& store = textField(data, "shoppingStore");
  if (!store.empty()) _store.set_text(oneLine(store));
  _store.set_visible(!store.empty());

  std::size_t open = 0;
  const ValueList* items = listOf(data, "shoppingItems");
  if (items) {
    for (const Value& item : *items) {
      const ValueMap* row = item.ifMap();
      if (!row || flagField(*row, "checked")) continue;
      if (open < _items.size()) _items[open].set_text("☐ " + oneLine(textField(*row, "text")));
      ++open;
    }
  }
  for (std::size_t i = 0; i < _items.size(); ++i) _items[i].set_visible(i < open);
  // A list without items has nothing checked off: it shows only its store, if any.
  _allChecked.set_visible(open == 0 && items && !items->empty());
  if (open > _items.size()) {
    _more.set_text(
        _app.language().trn("… and {count} more", "… and {count} more", open - _items.size()));
  }
  _more.set_visible(open > _items.size());
}

void EntryCard::_bindTextPreview(const ValueMap& data, const std::string& section) {
  std::string text;
  if (section == "diary") {
    const auto day = localDayOf(textField(data, "modifiedUtc"));
    text = day ? mediumDate(_app.language().code(), *day) : std::string();
  } else if (const std::string& body = textField(data, "body"); !body.empty()) {
    text = previewText(body);
  } else if (const ValueList* rows = listOf(data, "travelEvents")) {
    for (std::size_t i = 0; i < rows->size() && i < 2; ++i) {
      const ValueMap* row = (*rows)[i].ifMap();
      if (!row) continue;
      if (!text.empty()) text += '\n';
      text += previewText(textField(*row, "text"));
      text += '\n';
      text += previewText(textField(*row, "body"));
    }
    text = previewText(text);
  }
  styleText(_body, section == "snippet" ? TextStyle::Code : TextStyle::Body);
  setContentText(_body, text);
  _body.set_visible(!text.empty());
}

void EntryCard::_bindThumbnail(const ValueMap& data, const Notebook& notebook) {
  const ValueList* attachments = listOf(data, "attachments");
  const ValueMap* picture = nullptr;
  const std::string* blob = nullptr;
  for (std::size_t i = 0; attachments && i < attachments->size() && !picture; ++i) {
    const ValueMap* ref = (*attachments)[i].ifMap();
    if (!ref || !textField(*ref, "mime").starts_with("image/")) continue;
    blob = notebook.attachmentBlob(textField(*ref, "hash"));
    if (blob) picture = ref;
  }
  if (!picture) {
    if (_thumbnail) _thumbnail->hide();
    return;
  }
  const std::string& hash = textField(*picture, "hash");
  if (!_thumbnail) {
    _thumbnail = std::make_unique<RecipeThumbnail>(*blob, textField(*picture, "name"));
    nameControl(*_thumbnail, "entry-card-thumbnail");
    _previewRow.pack_start(*_thumbnail, false, false);
  } else if (hash != _thumbnailHash) {
    _thumbnail->setPicture(*blob, textField(*picture, "name"));
  }
  _thumbnailHash = hash;
  _thumbnail->show();
}

void EntryCard::_bindDetails(const ValueMap& data, const std::string& section) {
  const std::string& dueDate = textField(data, "dueDate");
  const bool dueShown = (section == "task" || section == "homework") && !dueDate.empty();
  if (dueShown) _due.set(dueDate, flagField(data, "done"));
  _due.set_visible(dueShown);

  if (section == "snippet") {
    const std::string& language = textField(data, "codeLanguage");
    const std::size_t lines = codeLineCount(textField(data, "body"));
    _codeLine.set_text((language.empty() ? _app.language().tr("Code") : oneLine(language)) + " · " +
                       _app.language().trn("{count} line", "{count} lines", lines));
  }
  _codeLine.set_visible(section == "snippet");

  std::string footer;
  const ValueList* tags = listOf(data, "tags");
  if (tags && !tags->empty() && section != "shopping") {
    for (const Value& tag : *tags) {
      const std::string* text = tag.ifString();
      if (!text) continue;
      if (!footer.empty()) footer += "  ";
      footer += "#" + oneLine(*text);
    }
  } else if (const auto day = localDayOf(textField(data, "modifiedUtc"))) {
    footer = compactDate(_app.language().code(), *day);
  }
  _footer.set_text(footer);
  _footer.show();
}

void EntryCard::setBusy(bool busy) {
  _busy = busy;
  _updateIdeaSensitivity();
}

void EntryCard::_updateIdeaSensitivity() {
  _ideaDone.set_sensitive(!_busy && !_conflicted);
}

void EntryCard::_onIdeaToggled() {
  if (_binding) return;
  const bool done = _ideaDone.get_active();
  NotesController& controller = _app.controller();
  std::string key = _key;
  std::string revision = _revisionId;
  auto finished = [this, alive = _lifetime.token(), key, revision, done](bool stored) {
    if (stored || !alive || key != _key || revision != _revisionId) return;
    _binding = true;
    _ideaDone.set_active(!done);
    _binding = false;
  };
  detach(storeIdeaDone(controller, std::move(key), std::move(revision), done, std::move(finished)));
}

bool EntryCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto style = get_style_context();
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  style->render_background(cr, 0, 0, width, height);
  // Worked out when drawn, not when bound: the theme may turn dark while the card stays bound.
  const std::optional<std::uint32_t> tint =
      _shown ? entryCardColor(_shown->data().asMap(), std::nullopt, argbOf(_app.theme().surface()))
             : std::nullopt;
  if (tint) {
    // The tint replaces the surface inside the border, so that the border stays as the theme
    // draws it around every card.
    const std::uint32_t argb = *tint;
    cr->save();
    roundedRectangle(cr, 1, 1, width - 2, height - 2, PelmoraTheme::cardRadius - 1);
    cr->set_source_rgb(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                       (argb & 0xFF) / 255.0);
    cr->fill();
    cr->restore();
  }
  style->render_frame(cr, 0, 0, width, height);
  drawFocusRing(*this, cr, width, height, PelmoraTheme::cardRadius - 2);
  return Gtk::EventBox::on_draw(cr);
}

bool EntryCard::on_button_press_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  _pressed = true;
  grab_focus();
  return true;
}

bool EntryCard::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || !_pressed) return false;
  _pressed = false;
  const bool inside = event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() &&
                      event->y < get_allocated_height();
  if (inside) press();
  return true;
}

// GTK marks only its own buttons as hovered; the card does it itself so that the theme can show
// that it opens on a click. Going over the idea check box inside it is still over the card.
bool EntryCard::on_enter_notify_event(GdkEventCrossing*) {
  set_state_flags(Gtk::STATE_FLAG_PRELIGHT, false);
  return false;
}

bool EntryCard::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) unset_state_flags(Gtk::STATE_FLAG_PRELIGHT);
  return false;
}

bool EntryCard::on_key_press_event(GdkEventKey* event) {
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

// The card and the idea check box inside it are stops of their own: a container that takes the
// focus itself would otherwise keep it and never hand it on to the box. Arrow keys are the
// grid's, which moves between cards.
bool EntryCard::on_focus(Gtk::DirectionType direction) {
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) {
    return Gtk::EventBox::on_focus(direction);
  }
  const bool onCard = is_focus();
  const bool onBox = !onCard && get_focus_child() != nullptr;
  if (direction == Gtk::DIR_TAB_FORWARD) {
    if (onCard) return _ideaDone.child_focus(direction);
    if (onBox) return false;
    grab_focus();
    return true;
  }
  if (onBox) {
    grab_focus();
    return true;
  }
  if (onCard) return false;
  if (!_ideaDone.child_focus(direction)) grab_focus();
  return true;
}

}  // namespace pelmora
