// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/config/window_language.h"
#include "toolkit/clock.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/platform_services.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// The trip part of a "travel" entry in the entry editor (destination, "Departure" and "Return
// date", the itinerary), and in diary form (`diaryMode`) the list of dated diary entries of a
// journal or diary. Each event row is a card ("journal-event-" + id) that is read, or, when
// `editable`, opened for editing by its button ("edit-event-" + id); at most one card is open,
// a new event opens by itself, and a change of `generation` closes it.
//
// The fields edit copies: every change goes to `onChanged` as a copy of `details` with exactly
// one of "destination", "travelStart", "travelEnd" or "travelEvents" replaced, and is shown at
// once; the host hands later data in through update(). `images` gives the Base64 content of a
// photo hash (null when unknown); `onAddPhotos` (with the event id) and `onSave` are offered in
// an open card when given. Dates are chosen with `dates` (null: the desktop's date picker over
// this window). `clock` gives today's date and must outlive the fields, as must `dates`.
// Main thread only.
class TravelFields : public Gtk::Box {
 public:
  using ImageLookup = std::function<const std::string*(std::string_view hash)>;

  TravelFields(const WindowLanguage& language, Clock& clock, ValueMap details, bool editable,
               bool diaryMode, ImageLookup images, std::function<void(std::string)> onAddPhotos,
               std::function<void()> onSave, std::int64_t generation,
               std::function<void(ValueMap)> onChanged, DatePicker* dates = nullptr);
  ~TravelFields() override;

  void update(ValueMap details, bool editable, bool diaryMode, std::int64_t generation);
  // Offers or withdraws the two optional actions of an open card.
  void setActions(std::function<void(std::string)> onAddPhotos, std::function<void()> onSave);

  const std::optional<std::string>& openId() const { return _openId; }
  const ValueMap& details() const { return _details; }

  // The label of a stored date: "—" for none, "Choose date" for a text that is no calendar date,
  // else the medium date of `language`.
  static std::string dateText(const WindowLanguage& language, const Value* date);

 private:
  void _render();
  Gtk::Widget& _card(const ValueMap& row, std::size_t index);
  void _change(const char* key, Value value);
  void _changeRow(const std::string& id, const char* key, Value value);
  void _toggle(const std::string& id);
  Task<void> _chooseDate(std::string key, std::string rowId);
  Task<void> _removeEvent(std::string id);
  void _addEvent();
  ValueList _events() const;

  WindowLanguage _language;
  Clock& _clock;
  ValueMap _details;
  bool _editable;
  bool _diaryMode;
  ImageLookup _images;
  std::function<void(std::string)> _onAddPhotos;
  std::function<void()> _onSave;
  std::int64_t _generation;
  std::function<void(ValueMap)> _onChanged;
  DatePicker* _dates;
  std::unique_ptr<DatePicker> _ownDates;
  std::optional<std::string> _openId;
  bool _choosing = false;
  std::string _refocus;

  Gtk::Box _content{Gtk::ORIENTATION_VERTICAL, 12};
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
