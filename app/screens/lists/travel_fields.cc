// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/travel_fields.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include "app/models/calendar_date.h"
#include "app/models/entry_helpers.h"
#include "app/models/ids.h"
#include "app/screens/lists/list_support.h"
#include "app/widgets/compact_date.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/dialogs.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/recipe_thumbnail.h"
#include "toolkit/gtk_date_picker.h"

namespace pelmora {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr double kReadingLineHeight = 1.6;

const std::string* text(const ValueMap& row, std::string_view key) {
  const Value* value = row.find(key);
  return value ? value->ifString() : nullptr;
}

std::vector<std::string> imagesOf(const ValueMap& row) {
  std::vector<std::string> out;
  if (const Value* images = row.find("images"); images && images->ifList()) {
    for (const Value& hash : *images->ifList()) {
      if (const std::string* s = hash.ifString()) out.push_back(*s);
    }
  }
  return out;
}

}  // namespace

std::string TravelFields::dateText(const WindowLanguage& language, const Value* date) {
  const std::string* stored = date ? date->ifString() : nullptr;
  if (!stored || stored->empty()) return "\u2014";
  const std::optional<year_month_day> parsed = parseCalendarDate(*date);
  if (!parsed) return language.tr("Choose date");
  return mediumDate(language.code(), *parsed);
}

TravelFields::TravelFields(const WindowLanguage& language, Clock& clock, ValueMap details,
                           bool editable, bool diaryMode, ImageLookup images,
                           std::function<void(std::string)> onAddPhotos,
                           std::function<void()> onSave, std::int64_t generation,
                           std::function<void(ValueMap)> onChanged, DatePicker* dates)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      _language(language),
      _clock(clock),
      _details(std::move(details)),
      _editable(editable),
      _diaryMode(diaryMode),
      _images(std::move(images)),
      _onAddPhotos(std::move(onAddPhotos)),
      _onSave(std::move(onSave)),
      _generation(generation),
      _onChanged(std::move(onChanged)),
      _dates(dates) {
  nameControl(*this, "travel-fields");
  pack_start(_content, Gtk::PACK_SHRINK);
  _content.show();
  _render();
}

TravelFields::~TravelFields() = default;

void TravelFields::update(ValueMap details, bool editable, bool diaryMode,
                          std::int64_t generation) {
  const bool same = details == _details && editable == _editable && diaryMode == _diaryMode &&
                    generation == _generation;
  if (generation != _generation) _openId.reset();
  _details = std::move(details);
  _editable = editable;
  _diaryMode = diaryMode;
  _generation = generation;
  if (!same) _render();
}

void TravelFields::setActions(std::function<void(std::string)> onAddPhotos,
                              std::function<void()> onSave) {
  _onAddPhotos = std::move(onAddPhotos);
  _onSave = std::move(onSave);
  _render();
}

ValueList TravelFields::_events() const {
  return journalRows(_details, "travelEvents");
}

void TravelFields::_change(const char* key, Value value) {
  ValueMap next = _details;
  next.set(key, std::move(value));
  _details = next;
  if (_onChanged) _onChanged(std::move(next));
}

void TravelFields::_changeRow(const std::string& id, const char* key, Value value) {
  ValueList events = _events();
  for (Value& row : events) {
    if (row.isMap() && itemId(row) == id) row.asMap().set(key, value);
  }
  _change("travelEvents", std::move(events));
}

void TravelFields::_render() {
  std::string focused = _refocus;
  _refocus.clear();
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); window && focused.empty()) {
    if (Gtk::Widget* focus = window->get_focus(); focus && focus->is_ancestor(_content)) {
      focused = focus->get_name().raw();
    }
  }
  discardLater(_content, _content.get_children(), _lifetime.token());
  const WindowLanguage& language = _language;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);

  if (!_diaryMode) {
    const std::string destination = textField(_details, "destination");
    if (_editable) {
      auto* label = Gtk::make_managed<Gtk::Label>(language.tr("Destination"));
      label->set_xalign(0);
      styleText(*label, TextStyle::SmallLabel);
      auto* entry = Gtk::make_managed<Gtk::Entry>();
      entry->set_text(destination);
      nameControl(*entry, "travel-destination", language.tr("Destination"));
      label->set_mnemonic_widget(*entry);
      entry->signal_changed().connect(
          [this, entry] { _change("destination", entry->get_text().raw()); });
      box->pack_start(*label, Gtk::PACK_SHRINK);
      box->pack_start(*entry, Gtk::PACK_SHRINK);
    } else if (!destination.empty()) {
      auto* title = Gtk::make_managed<Gtk::Label>();
      nameControl(*title, "travel-destination-title");
      setContentText(*title, destination);
      title->set_line_wrap(true);
      styleText(*title, TextStyle::Headline);
      box->pack_start(*title, Gtk::PACK_SHRINK);
    }
    auto* dates = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    dates->set_homogeneous(true);
    const std::pair<const char*, std::string> keys[] = {{"travelStart", language.tr("Departure")},
                                                        {"travelEnd", language.tr("Return date")}};
    for (const auto& [key, label] : keys) {
      const std::string shown = label + ": " + dateText(language, _details.find(key));
      const std::string id = std::string(key) == "travelStart" ? "travel-start" : "travel-end";
      auto* button = Gtk::make_managed<Gtk::Button>();
      makeIconButton(*button, id, shown,
                     id == "travel-start" ? "go-next-symbolic" : "go-home-symbolic", shown);
      button->set_sensitive(_editable);
      std::string stored = key;
      button->signal_clicked().connect(
          [this, stored] { detach(_chooseDate(stored, std::string())); });
      dates->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
    }
    box->pack_start(*dates, Gtk::PACK_SHRINK);
  }

  auto* heading = Gtk::make_managed<Gtk::Label>(_diaryMode ? language.tr("Diary entries")
                                                           : language.tr("Itinerary and memories"));
  heading->set_xalign(0);
  heading->set_margin_top(8);
  styleText(*heading, TextStyle::Overline);
  box->pack_start(*heading, Gtk::PACK_SHRINK);

  const ValueList events = _events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (const ValueMap* row = events[i].ifMap()) box->pack_start(_card(*row, i), Gtk::PACK_SHRINK);
  }
  if (_editable) {
    auto* add = Gtk::make_managed<Gtk::Button>();
    const std::string label =
        _diaryMode ? language.tr("New entry") : language.tr("Add a stop or memory");
    makeIconButton(*add, "add-journal-event", label, "list-add-symbolic", label);
    add->set_halign(Gtk::ALIGN_START);
    add->signal_clicked().connect([this] { _addEvent(); });
    box->pack_start(*add, Gtk::PACK_SHRINK);
  }
  box->show_all();
  _content.pack_start(*box, Gtk::PACK_SHRINK);
  if (!focused.empty()) {
    // The control with the same name in the new content takes the keyboard back.
    std::vector<Gtk::Widget*> pending{box};
    while (!pending.empty()) {
      Gtk::Widget* at = pending.back();
      pending.pop_back();
      if (at->get_name() == focused && at->get_can_focus()) {
        at->grab_focus();
        break;
      }
      if (auto* container = dynamic_cast<Gtk::Container*>(at)) {
        for (Gtk::Widget* child : container->get_children()) pending.push_back(child);
      }
    }
  }
}

Gtk::Widget& TravelFields::_card(const ValueMap& row, std::size_t) {
  const WindowLanguage& language = _language;
  const std::string id = itemId(Value(row));
  const bool open = _editable && _openId == id;
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  nameControl(*card, "journal-event-" + id);
  card->get_style_context()->add_class("card");

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const Value* date = row.find("date");
  std::string dateLabel = dateText(language, date);
  if (dateLabel == "\u2014") dateLabel = language.tr("Choose date");
  if (open) {
    auto* button = Gtk::make_managed<Gtk::Button>(dateLabel);
    nameControl(*button, "event-date-" + id, dateLabel);
    button->get_style_context()->add_class("flat");
    button->signal_clicked().connect([this, id] { detach(_chooseDate("date", id)); });
    header->pack_start(*button, Gtk::PACK_SHRINK);
  } else {
    auto* label = Gtk::make_managed<Gtk::Label>(dateLabel);
    nameControl(*label, "event-date-" + id);
    label->set_xalign(0);
    styleText(*label, TextStyle::SmallLabel);
    header->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  }
  if (_editable) {
    auto* edit = Gtk::make_managed<Gtk::Button>();
    if (open) {
      makeIconButton(*edit, "edit-event-" + id, language.tr("Reading view"),
                     "view-reveal-symbolic");
    } else if (_diaryMode) {
      makeIconButton(*edit, "edit-event-" + id, language.tr("Unlock editing"),
                     "changes-allow-symbolic");
    } else {
      makeIconButton(*edit, "edit-event-" + id, language.tr("Edit"), "document-edit-symbolic");
    }
    edit->set_halign(Gtk::ALIGN_END);
    edit->signal_clicked().connect([this, id] { _toggle(id); });
    header->pack_end(*edit, Gtk::PACK_SHRINK);
  }
  card->pack_start(*header, Gtk::PACK_SHRINK);

  const std::string* title = text(row, "text");
  const std::string* body = text(row, "body");
  if (open) {
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(language.tr("Title"));
    titleLabel->set_xalign(0);
    styleText(*titleLabel, TextStyle::SmallLabel);
    auto* titleField = Gtk::make_managed<Gtk::Entry>();
    titleField->set_text(title ? *title : "");
    nameControl(*titleField, "event-title-" + id, language.tr("Title"));
    titleLabel->set_mnemonic_widget(*titleField);
    titleField->signal_changed().connect(
        [this, id, titleField] { _changeRow(id, "text", titleField->get_text().raw()); });
    auto* bodyLabel = Gtk::make_managed<Gtk::Label>(language.tr("Content"));
    bodyLabel->set_xalign(0);
    styleText(*bodyLabel, TextStyle::SmallLabel);
    auto* bodyField = Gtk::make_managed<Gtk::TextView>();
    bodyField->get_buffer()->set_text(body ? *body : "");
    bodyField->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    bodyField->set_accepts_tab(false);
    bodyField->set_size_request(-1, 96);
    bodyField->set_left_margin(8);
    bodyField->set_right_margin(8);
    bodyField->set_top_margin(8);
    bodyField->set_bottom_margin(8);
    // The frame draws the input's outline, which a text view does not draw itself.
    auto* bodyFrame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    bodyFrame->get_style_context()->add_class("filled-input");
    bodyFrame->pack_start(*bodyField, Gtk::PACK_EXPAND_WIDGET);
    nameControl(*bodyField, "event-body-" + id, language.tr("Content"));
    bodyField->get_buffer()->signal_changed().connect([this, id, bodyField] {
      _changeRow(id, "body", bodyField->get_buffer()->get_text().raw());
    });
    card->pack_start(*titleLabel, Gtk::PACK_SHRINK);
    card->pack_start(*titleField, Gtk::PACK_SHRINK);
    card->pack_start(*bodyLabel, Gtk::PACK_SHRINK);
    card->pack_start(*bodyFrame, Gtk::PACK_SHRINK);
  } else {
    if (title && !title->empty()) {
      auto* label = Gtk::make_managed<Gtk::Label>();
      setContentText(*label, *title);
      label->set_line_wrap(true);
      styleText(*label, TextStyle::CardTitle);
      card->pack_start(*label, Gtk::PACK_SHRINK);
    }
    if (body && !body->empty()) {
      auto* label = Gtk::make_managed<Gtk::Label>();
      setContentText(*label, *body);
      label->set_line_wrap(true);
      label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      label->set_selectable(true);
      nameControl(*label, "event-text-" + id, *body);
      styleText(*label, TextStyle::Body);
      setLineHeight(*label, kReadingLineHeight);
      card->pack_start(*label, Gtk::PACK_SHRINK);
    }
  }

  const std::vector<std::string> images = imagesOf(row);
  if (!images.empty()) {
    auto* photos = Gtk::make_managed<Gtk::FlowBox>();
    photos->set_selection_mode(Gtk::SELECTION_NONE);
    photos->set_max_children_per_line(8);
    photos->set_column_spacing(8);
    photos->set_row_spacing(8);
    photos->set_can_focus(false);
    for (std::size_t n = 0; n < images.size(); ++n) {
      const std::string& hash = images[n];
      const std::string* content = _images ? _images(hash) : nullptr;
      auto* cell = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
      const std::string name = language.tr("Photo {number}", {{"number", std::to_string(n + 1)}});
      auto* picture = Gtk::make_managed<RecipeThumbnail>(content ? *content : std::string(), name);
      cell->pack_start(*picture, Gtk::PACK_SHRINK);
      if (open) {
        auto* remove = Gtk::make_managed<Gtk::Button>();
        makeIconButton(*remove, "event-photo-remove-" + id + "-" + std::to_string(n),
                       language.tr("Remove") + " \u00b7 " + name, "user-trash-symbolic");
        remove->set_halign(Gtk::ALIGN_CENTER);
        remove->signal_clicked().connect([this, id, hash] {
          ValueList events = _events();
          for (Value& event : events) {
            if (!event.isMap() || itemId(event) != id) continue;
            ValueList kept;
            for (const std::string& other : imagesOf(event.asMap())) {
              if (other != hash) kept.emplace_back(other);
            }
            event.asMap().set("images", std::move(kept));
          }
          _change("travelEvents", std::move(events));
          _render();
        });
        cell->pack_start(*remove, Gtk::PACK_SHRINK);
      }
      photos->add(*cell);
    }
    for (Gtk::Widget* child : photos->get_children()) child->set_can_focus(false);
    card->pack_start(*photos, Gtk::PACK_SHRINK);
  }

  if (open) {
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    if (_onSave) {
      auto* save = Gtk::make_managed<Gtk::Button>();
      makeIconButton(*save, "save-event-" + id, language.tr("Save"), "object-select-symbolic",
                     language.tr("Save"));
      save->get_style_context()->add_class("filled");
      save->signal_clicked().connect([this] {
        if (_onSave) _onSave();
      });
      actions->pack_start(*save, Gtk::PACK_SHRINK);
    }
    if (_onAddPhotos) {
      auto* add = Gtk::make_managed<Gtk::Button>();
      makeIconButton(*add, "add-photos-" + id, language.tr("Add photos"), "camera-photo-symbolic",
                     language.tr("Add photos"));
      add->signal_clicked().connect([this, id] {
        if (_onAddPhotos) _onAddPhotos(id);
      });
      actions->pack_start(*add, Gtk::PACK_SHRINK);
    }
    if (!_diaryMode) {
      auto* completed = Gtk::make_managed<Gtk::CheckButton>(language.tr("Completed"));
      nameControl(*completed, "event-completed-" + id, language.tr("Completed"));
      completed->set_active(itemChecked(Value(row)));
      completed->signal_toggled().connect(
          [this, id, completed] { _changeRow(id, "checked", completed->get_active()); });
      actions->pack_start(*completed, Gtk::PACK_SHRINK);
    }
    auto* remove = Gtk::make_managed<Gtk::Button>();
    makeIconButton(*remove, "remove-event-" + id, language.tr("Remove"), "user-trash-symbolic",
                   language.tr("Remove"));
    remove->signal_clicked().connect([this, id] { detach(_removeEvent(id)); });
    actions->pack_end(*remove, Gtk::PACK_SHRINK);
    card->pack_start(*actions, Gtk::PACK_SHRINK);
  } else if (!_diaryMode && itemChecked(Value(row))) {
    auto* done = Gtk::make_managed<Gtk::Label>(language.tr("Completed"));
    nameControl(*done, "event-done-" + id);
    done->set_xalign(0);
    styleText(*done, TextStyle::SmallLabel);
    done->get_style_context()->add_class("dim-label");
    card->pack_start(*done, Gtk::PACK_SHRINK);
  }
  return *card;
}

void TravelFields::_toggle(const std::string& id) {
  if (!_editable) return;
  _openId = _openId == id ? std::nullopt : std::optional<std::string>(id);
  _refocus = "edit-event-" + id;
  _render();
}

void TravelFields::_addEvent() {
  if (!_editable) return;
  ValueList events = _events();
  const std::string id = newUuid();
  events.push_back(ValueMap{{"id", id},
                            {"text", ""},
                            {"body", ""},
                            {"date", calendarDate(calendarDay(_clock.nowUtc()))},
                            {"checked", false}});
  _openId = id;
  _refocus = "event-title-" + id;
  _change("travelEvents", std::move(events));
  _render();
}

Task<void> TravelFields::_chooseDate(std::string key, std::string rowId) {
  if (!_editable || _choosing) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  const Value* stored = nullptr;
  ValueList events = _events();
  if (rowId.empty()) {
    stored = _details.find(key);
  } else {
    for (const Value& row : events) {
      if (itemId(row) == rowId) stored = row.get("date");
    }
  }
  const year_month_day today = calendarDay(_clock.nowUtc());
  const std::optional<year_month_day> current = stored ? parseCalendarDate(*stored) : std::nullopt;
  if (!_dates) {
    _ownDates = std::make_unique<GtkDatePicker>([this, alive]() -> GtkWindow* {
      if (!alive) return nullptr;
      auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
      return window ? window->gobj() : nullptr;
    });
    _dates = _ownDates.get();
  }
  _choosing = true;
  const year_month_day first{year{1900}, month{1}, day{1}};
  const year_month_day last{year{2200}, month{1}, day{1}};
  std::optional<year_month_day> picked =
      co_await _dates->pickDate(current.value_or(today), first, last);
  if (!alive) co_return;
  _choosing = false;
  if (!picked || !_editable) co_return;
  std::string chosen = calendarDate(*picked);
  if (rowId.empty()) {
    _change(key.c_str(), std::move(chosen));
  } else {
    _changeRow(rowId, "date", std::move(chosen));
  }
  _refocus = rowId.empty() ? (key == "travelStart" ? "travel-start" : "travel-end")
                           : "event-date-" + rowId;
  _render();
}

Task<void> TravelFields::_removeEvent(std::string id) {
  const LifetimeGuard::Token alive = _lifetime.token();
  Question question{
      "delete-event", _language.tr("Delete entry?"), {}, _language.tr("Remove"), true};
  const bool remove = co_await confirm(*this, std::move(question));
  if (!alive || !remove || !_editable) co_return;
  ValueList kept;
  for (const Value& row : _events()) {
    if (itemId(row) != id) kept.push_back(row);
  }
  if (_openId == id) _openId.reset();
  _change("travelEvents", std::move(kept));
  _render();
}

}  // namespace pelmora
