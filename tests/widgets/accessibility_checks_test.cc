// SPDX-License-Identifier: GPL-3.0-or-later
// The accessibility checks of the GUI test support, on a window whose offenders are known: a
// check that passes on anything would let every screen's test pass.
#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "tests/support/gui_test_support.h"

namespace pelmora {
namespace {

using testing::everyControlNamed;
using testing::findableByAccessibleId;
using testing::settle;

TEST(AccessibilityChecksTest, ListEachUnnamedControlAndEachMissingId) {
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
  for (Gtk::Widget* widget :
       std::vector<Gtk::Widget*>{&labelled, &namedIcon, &unnamedIcon, &field, &hidden}) {
    box.pack_start(*widget, Gtk::PACK_SHRINK);
  }
  window.add(box);
  window.show_all();
  settle();

  const ::testing::AssertionResult named = everyControlNamed(window);
  EXPECT_FALSE(named);
  const std::string unnamed = named.message();
  EXPECT_NE(unnamed.find("2 of 4 showing controls"), std::string::npos) << unnamed;
  EXPECT_NE(unnamed.find("\n  push button gtkmm__GtkButton \"unnamed-icon\"\n"), std::string::npos)
      << unnamed;
  EXPECT_NE(unnamed.find("\"unnamed-field\""), std::string::npos) << unnamed;
  for (const char* fine : {"\"labelled\"", "\"named-icon\"", "\"hidden-icon\""}) {
    EXPECT_EQ(unnamed.find(fine), std::string::npos) << fine;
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
