// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/models/notebook.h"
#include "app/screens/home/home_entry.h"
#include "app/widgets/due_badge.h"
#include "app/widgets/flag_mark.h"
#include "app/widgets/kit/pressable.h"
#include "toolkit/lifetime_guard.h"

namespace pelmora {

class PelmoraApp;
class RecipeThumbnail;

// A card of the home screen's grid: the entry's section, marks, title, a preview by section, its
// due badge or code line and a footer of tags or date. Cards are recycled: `bind` shows another
// entry by updating the same child widgets, so scrolling creates no widgets (only the first
// picture of a card creates its thumbnail, which decodes on a worker). The card is focusable and
// emits signalOpen on a click, Enter or Space, or when assistive technology presses it (it is a
// push button to them, named by its title; its marks are named in the window's language and
// listed in its description); Tab goes from the card to its idea check box; it is drawn as
// hovered while the pointer is over it;
// the idea check box asks the controller to store the new state itself (a refusal or failure leaves
// the box as the data says and shows through the controller's `error`). Texts follow the window's
// language at construction: the window builds its screens again when the language changes. `app`
// must outlive the card. Main thread only.
class EntryCard : public Pressable, public Gtk::EventBox {
 public:
  explicit EntryCard(PelmoraApp& app);
  ~EntryCard() override;

  void press() override { _open.emit(); }

  // Shows `entry`; `notebook` (the one the entry was listed from) supplies the picture blobs.
  void bind(const HomeEntry& entry, const Notebook& notebook);
  // The idea check box is disabled while busy, and always for an entry in conflict.
  void setBusy(bool busy);
  sigc::signal<void()>& signalOpen() { return _open; }

  // The height of every card for a text scale (1 for the default text size).
  static int cardHeight(double textScale);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  void _buildHeader();
  void _buildPreview();
  void _bindHeader(const ValueMap& data, const std::string& section);
  void _bindPreview(const ValueMap& data, const std::string& section, const Notebook& notebook);
  void _bindListPreview(const ValueMap& data);
  void _bindTextPreview(const ValueMap& data, const std::string& section);
  void _bindThumbnail(const ValueMap& data, const Notebook& notebook);
  void _bindDetails(const ValueMap& data, const std::string& section);
  void _updateIdeaSensitivity();
  void _describe(const std::string& section);
  void _onIdeaToggled();

  PelmoraApp& _app;

  Gtk::Box _column{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box _header{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image _sectionIcon;
  Gtk::Label _sectionLabel;
  Gtk::Image _conflictIcon;
  FlagMark _flag;
  Gtk::Image _favoriteIcon;
  Gtk::CheckButton _ideaDone;
  Gtk::Image _doneIcon;
  Gtk::Label _title;

  Gtk::Box _preview{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label _subject;
  Gtk::Box _previewRow{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box _previewText{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label _store;
  Gtk::Label _allChecked;
  std::array<Gtk::Label, 4> _items;
  Gtk::Label _more;
  Gtk::Label _body;
  std::unique_ptr<RecipeThumbnail> _thumbnail;
  std::string _thumbnailHash;
  Gtk::Label _ingredients;

  DueBadge _due;
  Gtk::Label _codeLine;
  Gtk::Label _footer;

  std::string _key;
  std::string _revisionId;
  bool _conflicted = false;
  bool _busy = false;
  // Set while bind moves the idea check box, so that showing data is not taken for a click.
  bool _binding = false;
  // The revision whose data the card shows; its flag tints the card.
  RevisionPtr _shown;
  bool _pressed = false;
  sigc::signal<void()> _open;
  // A pending idea change must not touch a card that is gone.
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
