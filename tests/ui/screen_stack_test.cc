// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/navigation/screen_stack.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <set>
#include <string>
#include <vector>

namespace pelmora {
namespace {

// A screen that records its own destruction, so the test sees the stack let go of it.
class CountedScreen : public Gtk::Label {
 public:
  CountedScreen(std::string name, std::set<std::string>& destroyed)
      : Gtk::Label(name), _name(std::move(name)), _destroyed(destroyed) {}
  ~CountedScreen() override { _destroyed.insert(_name); }

 private:
  std::string _name;
  std::set<std::string>& _destroyed;
};

class ScreenStackTest : public ::testing::Test {
 protected:
  Gtk::Widget& screen(const std::string& name) {
    return *Gtk::make_managed<CountedScreen>(name, destroyed);
  }

  std::set<std::string> destroyed;
  std::vector<const Gtk::Widget*> removed;
};

TEST_F(ScreenStackTest, PushPopAndRemoveKeepTheTopShownAndDestroyWhatLeaves) {
  ScreenStack stack;
  Subscription observer = stack.observeRemoved([&](const Gtk::Widget* w) { removed.push_back(w); });
  Gtk::Widget& home = screen("home");
  stack.setRoot(home);
  EXPECT_FALSE(stack.pop()) << "the root is never popped";
  EXPECT_EQ(stack.top(), &home);

  Gtk::Widget& a = screen("a");
  Gtk::Widget& b = screen("b");
  Gtk::Widget& c = screen("c");
  stack.push(a);
  stack.push(b);
  stack.push(c);
  EXPECT_EQ(stack.depth(), 4u);
  EXPECT_EQ(stack.get_visible_child(), &c);

  ASSERT_TRUE(stack.pop());
  EXPECT_EQ(stack.get_visible_child(), &b);
  EXPECT_EQ(destroyed, std::set<std::string>{"c"});
  EXPECT_EQ(removed, std::vector<const Gtk::Widget*>{&c});

  // Removing a screen also removes what lies above it, top first.
  Gtk::Widget& d = screen("d");
  stack.push(d);
  removed.clear();
  ASSERT_TRUE(stack.remove(a));
  EXPECT_EQ((std::vector<const Gtk::Widget*>{&d, &b, &a}), removed);
  EXPECT_EQ(stack.top(), &home);
  EXPECT_EQ(stack.get_visible_child(), &home);
  EXPECT_EQ(destroyed, (std::set<std::string>{"a", "b", "c", "d"}));

  EXPECT_FALSE(stack.remove(home)) << "the root stays";
  EXPECT_FALSE(stack.remove(a)) << "a screen that left is unknown";
}

TEST_F(ScreenStackTest, ReplacingTheRootKeepsTheScreensAbove) {
  ScreenStack stack;
  Subscription observer = stack.observeRemoved([&](const Gtk::Widget* w) { removed.push_back(w); });
  Gtk::Widget& first = screen("first");
  stack.setRoot(first);
  Gtk::Widget& editor = screen("editor");
  stack.push(editor);
  Gtk::Widget& second = screen("second");
  stack.setRoot(second);
  EXPECT_EQ(stack.root(), &second);
  EXPECT_EQ(stack.top(), &editor);
  EXPECT_EQ(stack.get_visible_child(), &editor);
  EXPECT_EQ(removed, std::vector<const Gtk::Widget*>{&first});
  EXPECT_EQ(destroyed, std::set<std::string>{"first"});
  ASSERT_TRUE(stack.pop());
  EXPECT_EQ(stack.get_visible_child(), &second);
}

}  // namespace
}  // namespace pelmora
