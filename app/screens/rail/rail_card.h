// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/screens/home/home_entry.h"
#include "app/widgets/due_badge.h"
#include "app/widgets/flag_mark.h"
#include "app/widgets/kit/pressable.h"

namespace pelmora {

class PelmoraApp;

// One entry in the edge bar's list: the section's icon, the title (or "Deletion conflict" for a
// kept deletion) and a two-line preview (the shopping preview for shopping lists, the body
// otherwise), the due badge of tasks and homework, and a star for recipes or the colour flag.
// Tinted like the home screen's cards. Recycled by the list: `bind` shows another entry in the
// same widgets. Focusable; a click, Return, Space or assistive technology emits signalOpen.
// `app` must outlive the card. Main thread only.
class RailCard : public Pressable, public Gtk::EventBox {
 public:
  static constexpr int height = 104;

  explicit RailCard(PelmoraApp& app);

  void press() override { _open.emit(); }
  void bind(const HomeEntry& entry);
  sigc::signal<void()>& signalOpen() { return _open; }
  const std::string& title() const { return _titleText; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  PelmoraApp& _app;
  Gtk::Box _row{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image _icon;
  Gtk::Box _column{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label _title;
  Gtk::Label _preview;
  DueBadge _due;
  FlagMark _flag;
  Gtk::Image _star;
  RevisionPtr _shown;
  std::string _titleText;
  bool _pressed = false;
  sigc::signal<void()> _open;
};

}  // namespace pelmora
