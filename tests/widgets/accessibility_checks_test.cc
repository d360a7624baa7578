// SPDX-License-Identifier: GPL-3.0-or-later
// The accessibility checks of the GUI test support, on a window whose offenders are known: a
// check that passes on anything would let every screen's test pass.
#include <atk/atk.h>
#include <atkmm/object.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "tests/support/gui_test_support.h"

namespace pelmora {
namespace {

using testing::everyControlNamed;
using testing::findableByAccessibleId;
using testing::settle;

TEST(AccessibilityChecksTest, ListEachUnusableControlAndEachMissingId) {
  Gtk::Window window;
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Button labelled("Save");
  labelled.set_name("labelled");
  Gtk::Button namedIcon;
  namedIcon.set_name("named-icon");
  namedIcon.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  namedIcon.get_accessible()->set_name("Add");
  atk_object_set_accessible_id(namedIcon.get_accessible()->gobj(), "named-icon");
  Gtk::Button unnamedIcon;
  unnamedIcon.set_name("unnamed-icon");
  unnamedIcon.set_image_from_icon_name("view-grid-symbolic", Gtk::ICON_SIZE_BUTTON);
  Gtk::Entry field;
  field.set_name("unnamed-field");
  Gtk::Button hidden;
  hidden.set_name("hidden-icon");
  hidden.set_no_show_all(true);
  Gtk::Button unfocusable("Open");
  unfocusable.set_name("unfocusable");
  unfocusable.set_can_focus(false);
  // A card drawn by hand that says it is a button but cannot be pressed.
  Gtk::EventBox actionless;
  actionless.set_name("actionless");
  actionless.set_can_focus(true);
  actionless.get_accessible()->set_role(Atk::ROLE_PUSH_BUTTON);
  actionless.get_accessible()->set_name("A card");
  // Combo boxes take the focus on an inner button.
  Gtk::ComboBoxText menu;
  menu.set_name("menu");
  menu.append("One");
  menu.get_accessible()->set_name("Category");
  Gtk::Image warning;
  warning.set_name("gtk-named-picture");
  warning.set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
  Gtk::Image conflict;
  conflict.set_from_icon_name("view-dual-symbolic", Gtk::ICON_SIZE_BUTTON);
  conflict.get_accessible()->set_name("In conflict");
  Gtk::Entry search;
  search.set_name("search");
  search.get_accessible()->set_name("Search");
  search.set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  Gtk::Image decoration;
  decoration.set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
  decoration.get_accessible()->set_role(Atk::ROLE_REDUNDANT_OBJECT);
  for (Gtk::Widget* widget :
       std::vector<Gtk::Widget*>{&labelled, &namedIcon, &unnamedIcon, &field, &hidden, &unfocusable,
                                 &actionless, &menu, &warning, &conflict, &search, &decoration}) {
    box.pack_start(*widget, Gtk::PACK_SHRINK);
  }
  window.add(box);
  window.show_all();
  settle();

  const ::testing::AssertionResult named = everyControlNamed(window);
  EXPECT_FALSE(named);
  const std::string faults = named.message();
  EXPECT_NE(faults.find("6 faults among 8 showing controls"), std::string::npos) << faults;
  for (const char* fault : {
           "\n  push button gtkmm__GtkButton \"unnamed-icon\": no accessible name\n",
           "\"unnamed-field\": no accessible name",
           "\"unfocusable\": not focusable",
           "\"actionless\": no action to press it",
           "icon gtkmm__GtkImage \"gtk-named-picture\": a picture neither named nor hidden",
           "\n  icon of text gtkmm__GtkEntry \"search\": a picture named after its icon",
       }) {
    EXPECT_NE(faults.find(fault), std::string::npos) << fault << "\nin\n" << faults;
  }
  for (const char* fine : {"\"labelled\"", "\"named-icon\"", "\"hidden-icon\"", "\"menu\""}) {
    EXPECT_EQ(faults.find(fine), std::string::npos) << fine;
  }

  EXPECT_TRUE(findableByAccessibleId(window, {"named-icon"}));
  const ::testing::AssertionResult ids =
      findableByAccessibleId(window, {"named-icon", "labelled", "hidden-icon"});
  EXPECT_FALSE(ids);
  const std::string missing = ids.message();
  EXPECT_NE(missing.find("2 of 3 ids"), std::string::npos) << missing;
  EXPECT_NE(missing.find("\"labelled\": no showing object; push button"), std::string::npos)
      << missing;
  EXPECT_NE(missing.find("\"hidden-icon\": no showing object; no shown widget"), std::string::npos)
      << missing;
}

}  // namespace
}  // namespace pelmora
